/*
 * The page's side of the bridge to the native shell.
 *
 * What the native shell provides (the page relies on nothing else):
 *
 * 1. A marker object, present before any page script runs (a user script at document start):
 *
 *      window.__KELTO__ = { invoke(command: string, args: object): Promise<unknown> }
 *
 *    invoke sends one call {command, args}; it resolves to the reply (any JSON value) and
 *    rejects with the error text (a string; an Error is accepted and its message taken). Where
 *    the back end names the failure it rejects with {message: text, code} instead, and `invoke`
 *    rejects with a `CommandFailure` that keeps both.
 *    `command` is a program command ("inspect_files", "set_language", ...) whose args are one
 *    object with camelCase keys, or one of these shell operations:
 *
 *      "plugin:event|emit_to"                   {target: label, event: name, payload}   -> null
 *      "plugin:dialog|open"                     {multiple, directory, defaultPath?,
 *                                                filters: [{name, extensions}]}
 *                                                -> path | [path] | null when cancelled
 *      "plugin:dialog|save"                     {defaultPath?, filters}  -> path | null
 *      "plugin:clipboard-manager|write_text"    {text}                   -> null
 *      "plugin:clipboard-manager|write_image"   {path} (an image file)   -> null
 *      "plugin:opener|open_url"                 {url}                    -> null
 *      "plugin:window|close"                    {}  closes the calling window         -> null
 *      "plugin:window|start_dragging"           {x?, y?}  moves the calling window with
 *                                                   the pointer (primary button is down); x, y:
 *                                                   where it was pressed, in CSS px     -> null
 *      "plugin:window|internal_toggle_maximize" {}  double press on a title bar        -> null
 *      "plugin:window|page_drawn"               {}  the page now shows what a picture laid
 *                                                   over its window stood for (the capture
 *                                                   overlay's frozen screen); the picture goes -> null
 *
 * 2. Event delivery: the native side evaluates, in the page's main frame,
 *
 *      window.__KELTO_DELIVER__(name, payloadJson)
 *
 *    with both arguments as JS string literals: `name` such as "app://file-action-finished" and
 *    `payloadJson` the payload's JSON text ("null" when there is none). The payload travels as
 *    text so that a string payload ("app://error") is never confused with JSON. Events for every
 *    window go to every page, events for one label (and emit_to) to that window's page only.
 *    The page keeps its listeners itself, so listening needs no call to the native side and a
 *    listener stands as soon as `listen` resolves.
 *
 * 3. Native file drag and drop over a web view, delivered as events to that page alone:
 *      "kelto://drag-enter" {paths: [path], position: {x, y}}
 *      "kelto://drag-over"  {position: {x, y}}
 *      "kelto://drag-drop"  {paths: [path], position: {x, y}}
 *      "kelto://drag-leave" null
 *    positions in physical pixels of the web view.
 *
 * 4. The asset scheme for local files: "kelto-asset://localhost/" followed by the
 *    percent-encoded absolute path (encodeURIComponent), answering with the file's bytes.
 */

export type Reply = unknown;

export interface ShellMarker {
  invoke(command: string, args: Record<string, unknown>): Promise<Reply>;
}

export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

export type EventHandler<T = unknown> = (event: ShellEvent<T>) => void;
export type Unlisten = () => void;

declare global {
  interface Window {
    __KELTO__?: ShellMarker;
    __KELTO_DELIVER__?: (name: string, payloadJson: string) => void;
  }
}

export const ASSET_URL_PREFIX = "kelto-asset://localhost/";

/** True inside the native shell, false in a plain browser. */
export function isDesktopShell(): boolean {
  return typeof window !== "undefined" && window.__KELTO__ != null;
}

/** Arguments as one object; members whose value is undefined are left out. */
function cleanArgs(args: Record<string, unknown> | undefined): Record<string, unknown> {
  const clean: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(args ?? {})) {
    if (value !== undefined) clean[key] = value;
  }
  return clean;
}

function rejectionText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}

/** A failed command whose back-end error carries a code beside its text. */
export class CommandFailure extends Error {
  readonly code: string;

  constructor(message: string, code: string) {
    super(message);
    this.code = code;
  }
}

function rejection(failure: unknown): unknown {
  if (typeof failure === "object" && failure !== null) {
    const { message, code } = failure as { message?: unknown; code?: unknown };
    if (typeof code === "string") return new CommandFailure(typeof message === "string" ? message : "", code);
  }
  return rejectionText(failure);
}

export async function invoke<T = Reply>(command: string, args?: Record<string, unknown>): Promise<T> {
  const shell = typeof window !== "undefined" ? window.__KELTO__ : undefined;
  if (!shell) throw `${command} needs the desktop shell.`;
  try {
    return (await shell.invoke(command, cleanArgs(args))) as T;
  } catch (failure) {
    throw rejection(failure);
  }
}

const listeners = new Map<string, Set<EventHandler>>();

// Events that arrive before the view has mounted wait for it, so a window whose page loads as it
// is shown still hears what was sent right after showing it.
let beforeMount: Array<[string, string]> | null = [];

function deliver(name: string, payloadJson: string): void {
  if (beforeMount) {
    beforeMount.push([name, payloadJson]);
    return;
  }
  dispatch(name, payloadJson);
}

/** Called once the view has mounted and subscribed: hands it the events that came before. */
export function viewMounted(): void {
  const waiting = beforeMount ?? [];
  beforeMount = null;
  for (const [name, payloadJson] of waiting) dispatch(name, payloadJson);
}

function dispatch(name: string, payloadJson: string): void {
  const handlers = listeners.get(name);
  if (!handlers || handlers.size === 0) return;
  let payload: unknown;
  try {
    payload = JSON.parse(payloadJson);
  } catch {
    console.error(`kelto: dropped event ${name} with a payload that is not JSON`);
    return;
  }
  // A copy: a handler may unsubscribe itself or others while the event is being delivered.
  for (const handler of [...handlers]) {
    try {
      handler({ event: name, payload });
    } catch (failure) {
      console.error(`kelto: a listener of ${name} failed`, failure);
    }
  }
}

if (typeof window !== "undefined") window.__KELTO_DELIVER__ = deliver;

export async function listen<T = unknown>(name: string, handler: EventHandler<T>): Promise<Unlisten> {
  let handlers = listeners.get(name);
  if (!handlers) {
    handlers = new Set();
    listeners.set(name, handlers);
  }
  // A wrapper of its own per call: the same function listened twice is released one at a time.
  const entry: EventHandler = (event) => handler(event as ShellEvent<T>);
  handlers.add(entry);
  return () => {
    handlers.delete(entry);
  };
}

export async function emitTo(label: string, name: string, payload: unknown): Promise<void> {
  await invoke("plugin:event|emit_to", { target: label, event: name, payload: payload ?? null });
}

export function toAssetUrl(path: string): string {
  return ASSET_URL_PREFIX + encodeURIComponent(path);
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  defaultPath?: string;
  filters?: DialogFilter[];
}

export function openDialog(options: OpenDialogOptions): Promise<string | string[] | null> {
  return invoke("plugin:dialog|open", {
    multiple: options.multiple ?? false,
    directory: options.directory ?? false,
    defaultPath: options.defaultPath,
    filters: options.filters ?? [],
  });
}

export function saveDialog(options: SaveDialogOptions): Promise<string | null> {
  return invoke("plugin:dialog|save", { defaultPath: options.defaultPath, filters: options.filters ?? [] });
}

export async function writeClipboardText(text: string): Promise<void> {
  await invoke("plugin:clipboard-manager|write_text", { text });
}

export async function writeClipboardImage(path: string): Promise<void> {
  await invoke("plugin:clipboard-manager|write_image", { path });
}

export async function openUrl(address: string): Promise<void> {
  await invoke("plugin:opener|open_url", { url: address });
}

export async function closeCurrentWindow(): Promise<void> {
  await invoke("plugin:window|close", {});
}

/**
 * Inside the shell: once `image` is decoded and the frames that draw it are out, tells the shell
 * that the page shows it, so that the picture the shell laid over the window in its place goes.
 * An image that cannot be decoded counts too: the page then shows what it has.
 */
export function announceDrawn(image: HTMLImageElement): void {
  if (!isDesktopShell()) return;
  const decoded = typeof image.decode === "function" ? image.decode() : Promise.resolve();
  void decoded
    .catch(() => undefined)
    .then(() => requestAnimationFrame(() => requestAnimationFrame(() => runWindowOperation("plugin:window|page_drawn"))));
}

export interface PhysicalPosition {
  x: number;
  y: number;
}

export type DragDropEvent =
  | { type: "enter"; paths: string[]; position: PhysicalPosition }
  | { type: "over"; position: PhysicalPosition }
  | { type: "drop"; paths: string[]; position: PhysicalPosition }
  | { type: "leave" };

export const dragDropEvents = {
  enter: "kelto://drag-enter",
  over: "kelto://drag-over",
  drop: "kelto://drag-drop",
  leave: "kelto://drag-leave",
} as const;

interface DragPayload {
  paths?: string[];
  position?: PhysicalPosition;
}

/** Whether the web view reports native file drags: the shell does so for every window. */
export function hasNativeFileDrag(): boolean {
  return isDesktopShell();
}

/** The web view's native file drags, all four kinds, released by one function. */
export async function subscribeDragDrop(handler: (event: DragDropEvent) => void): Promise<Unlisten> {
  const origin = { x: 0, y: 0 };
  const released = await Promise.all([
    listen<DragPayload>(dragDropEvents.enter, ({ payload }) =>
      handler({ type: "enter", paths: payload?.paths ?? [], position: payload?.position ?? origin }),
    ),
    listen<DragPayload>(dragDropEvents.over, ({ payload }) =>
      handler({ type: "over", position: payload?.position ?? origin }),
    ),
    listen<DragPayload>(dragDropEvents.drop, ({ payload }) =>
      handler({ type: "drop", paths: payload?.paths ?? [], position: payload?.position ?? origin }),
    ),
    listen(dragDropEvents.leave, () => handler({ type: "leave" })),
  ]);
  return () => released.forEach((release) => release());
}

/**
 * The attribute that marks the areas by which a frameless window is dragged. Its value
 * `TITLE_BAR_REGION` marks a window's title bar, where a double press also toggles the maximised
 * state; on any other drag region double clicks belong to the view.
 */
export const DRAG_REGION_ATTRIBUTE = "data-kelto-drag-region";
export const TITLE_BAR_REGION = "title-bar";

/** How far, in CSS pixels, a press on a drag region moves before the window moves with it. */
export const DRAG_START_DISTANCE = 4;

let dragRegionsInstalled = false;

function runWindowOperation(command: string, args: Record<string, unknown> = {}): void {
  invoke(command, args).catch((failure) => console.error(`kelto: ${command} failed: ${failure}`));
}

/**
 * Inside the shell, a primary-button press on an element that itself carries the drag-region
 * attribute moves the window once the pointer has moved a little with the button held. Until
 * then the press is the page's own, so its clicks and double clicks reach the view: the window's
 * move takes the pointer, and a move begun at the press would swallow them. Controls placed
 * inside such an area keep their own clicks because only the pressed element itself counts.
 */
export function installDragRegions(): void {
  if (dragRegionsInstalled || !isDesktopShell()) return;
  dragRegionsInstalled = true;
  let pressedAt: { x: number; y: number } | null = null;
  document.addEventListener("mousedown", (event) => {
    pressedAt = null;
    if (event.button !== 0) return;
    const target = event.target;
    if (!(target instanceof Element) || !target.hasAttribute(DRAG_REGION_ATTRIBUTE)) return;
    // No text selection and no focus change from a press meant to move the window.
    event.preventDefault();
    if (event.detail === 2 && target.getAttribute(DRAG_REGION_ATTRIBUTE) === TITLE_BAR_REGION) {
      runWindowOperation("plugin:window|internal_toggle_maximize");
      return;
    }
    pressedAt = { x: event.clientX, y: event.clientY };
  });
  document.addEventListener("mousemove", (event) => {
    if (!pressedAt) return;
    if ((event.buttons & 1) === 0) {
      pressedAt = null;
      return;
    }
    if (Math.hypot(event.clientX - pressedAt.x, event.clientY - pressedAt.y) < DRAG_START_DISTANCE) return;
    const press = pressedAt;
    pressedAt = null;
    runWindowOperation("plugin:window|start_dragging", press);
  });
  document.addEventListener("mouseup", () => {
    pressedAt = null;
  });
}
