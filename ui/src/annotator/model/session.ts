// One image's annotator session as a readonly value, and the pure transitions that change it.
// Decoding, drawing and the back end stay outside: they hand their results in, tagged with the
// load number they began under, so that a result for an earlier image is dropped.
import { createTextAnnotation, type Annotation, type DragAnnotation, type Point } from "./annotation";
import { cropRect, type PixelRect } from "./operations";
import { canUndo as marksOrSnapshots, undoStep, type UndoSnapshot } from "./undo";

/** A decoded image (of whatever type the page decodes to) with the source it came from. */
export interface BaseImage<I = unknown> {
  readonly image: I;
  /** The image's source (a data URL or a page address), kept for undo. */
  readonly src: string;
  readonly width: number;
  readonly height: number;
}

export interface TextEntry {
  readonly anchor: Point;
  readonly text: string;
}

export interface AnnotatorSession<I = unknown> {
  /** Grows with each image load; results carrying an older number are dropped. */
  readonly load: number;
  readonly base: BaseImage<I> | null;
  /** The committed marks, in the order made. */
  readonly marks: readonly Annotation[];
  readonly pendingCrop: DragAnnotation | null;
  readonly undo: readonly UndoSnapshot[];
  readonly error: string | null;
  readonly textEntry: TextEntry | null;
  /** The save that runs, if any, and whether Copy started it. */
  readonly saving: { readonly copying: boolean } | null;
}

export function emptySession<I = unknown>(): AnnotatorSession<I> {
  return { load: 0, base: null, marks: [], pendingCrop: null, undo: [], error: null, textEntry: null, saving: null };
}

/** A new image is loading: everything of the earlier one goes; a save that runs goes on. */
export function startLoad<I>(session: AnnotatorSession<I>): AnnotatorSession<I> {
  return { ...emptySession<I>(), load: session.load + 1, saving: session.saving };
}

/** A decoded image becomes the base with the marks given (none, unless undo brings some back). */
export function adoptBase<I>(session: AnnotatorSession<I>, load: number, base: BaseImage<I>, marks: readonly Annotation[]): AnnotatorSession<I> {
  if (load !== session.load) return session;
  return { ...session, base, marks, pendingCrop: null };
}

export function loadFailed<I>(session: AnnotatorSession<I>, load: number, error: string): AnnotatorSession<I> {
  return load === session.load ? { ...session, error } : session;
}

export function commitMark<I>(session: AnnotatorSession<I>, mark: Annotation): AnnotatorSession<I> {
  return { ...session, marks: [...session.marks, mark] };
}

/** A kept crop drag, in place of any earlier one. */
export function setPendingCrop<I>(session: AnnotatorSession<I>, pendingCrop: DragAnnotation | null): AnnotatorSession<I> {
  return { ...session, pendingCrop };
}

/** Opens the text entry at the anchor, or moves it there with an empty text. */
export function openTextEntry<I>(session: AnnotatorSession<I>, anchor: Point): AnnotatorSession<I> {
  return { ...session, textEntry: { anchor, text: "" } };
}

export function editText<I>(session: AnnotatorSession<I>, text: string): AnnotatorSession<I> {
  return session.textEntry ? { ...session, textEntry: { ...session.textEntry, text } } : session;
}

export function closeTextEntry<I>(session: AnnotatorSession<I>): AnnotatorSession<I> {
  return { ...session, textEntry: null };
}

/** Commits the entry's text as a mark and closes it; a blank text keeps the entry open. */
export function confirmText<I>(session: AnnotatorSession<I>): AnnotatorSession<I> {
  if (!session.textEntry) return session;
  const mark = createTextAnnotation(session.textEntry.anchor, session.textEntry.text);
  if (!mark) return session;
  return { ...session, marks: [...session.marks, mark], textEntry: null };
}

/** Keeps the base image and its marks for undo, before an operation replaces the base. */
export function pushSnapshot<I>(session: AnnotatorSession<I>): AnnotatorSession<I> {
  if (!session.base?.src) return session;
  return { ...session, undo: [...session.undo, { src: session.base.src, annotations: session.marks }] };
}

/** The pending crop clamped to a canvas of that size, or null when there is none to apply. */
export function cropToApply(session: AnnotatorSession, width: number, height: number): PixelRect | null {
  return session.pendingCrop ? cropRect(session.pendingCrop, width, height) : null;
}

/**
 * Undo drops the last mark; without one it takes the last snapshot off the stack, whose image
 * the caller decodes and hands to `adoptBase` with the snapshot's marks under the same load.
 */
export function undoLast<I>(session: AnnotatorSession<I>): { session: AnnotatorSession<I>; restore: UndoSnapshot | null } {
  const step = undoStep(session.marks, session.undo);
  if (step.kind === "dropMark") return { session: { ...session, marks: step.marks }, restore: null };
  if (step.kind === "restore") return { session: { ...session, undo: step.stack }, restore: step.snapshot };
  return { session, restore: null };
}

export function canUndo(session: AnnotatorSession): boolean {
  return marksOrSnapshots(session.marks, session.undo);
}

/** One save at a time: while one runs this returns the session unchanged. */
export function beginSave<I>(session: AnnotatorSession<I>, copying: boolean): AnnotatorSession<I> {
  return session.saving ? session : { ...session, saving: { copying }, error: null };
}

/** The save has ended, with the failure's text when it failed. */
export function endSave<I>(session: AnnotatorSession<I>, error: string | null = null): AnnotatorSession<I> {
  return error === null ? { ...session, saving: null } : { ...session, saving: null, error };
}

/** Holds the current session for the views and the handlers that read it between two renders. */
export function createSessionStore<I>(initial: AnnotatorSession<I> = emptySession<I>()) {
  let session = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => session,
    update(change: (current: AnnotatorSession<I>) => AnnotatorSession<I>) {
      const next = change(session);
      if (next === session) return;
      session = next;
      listeners.forEach((listener) => listener());
    },
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
}

export type SessionStore<I> = ReturnType<typeof createSessionStore<I>>;
