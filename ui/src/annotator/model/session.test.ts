import { describe, expect, it } from "vitest";
import { createDragAnnotation, createNumberAnnotation, createStampAnnotation, type Point } from "./annotation";
import * as s from "./session";
import type { AnnotatorSession, BaseImage } from "./session";

const at = (x: number, y: number): Point => ({ x, y });
const base = (src: string, width = 200, height = 100): BaseImage<string> => ({ image: `decoded ${src}`, src, width, height });
const one = createNumberAnnotation(at(5, 5), 1);
const two = createStampAnnotation(at(9, 9), "star");
const crop = createDragAnnotation("crop", at(10, 20), at(90, 60));

/** A session on image "a" under load 3, with two marks, a pending crop, one snapshot and an open entry. */
const busy: AnnotatorSession<string> = {
  load: 3,
  base: base("data:a"),
  marks: [one, two],
  pendingCrop: crop,
  undo: [{ src: "data:older", annotations: [] }],
  error: "pinLoadFailed",
  textEntry: { anchor: at(1, 2), text: "hi" },
  saving: { copying: true },
};

type Row = [name: string, change: (session: AnnotatorSession<string>) => AnnotatorSession<string>, expected: Partial<AnnotatorSession<string>>];

describe("the session's transitions", () => {
  it.each<Row>([
    [
      "a load clears the image's state, takes the next number and lets a running save go on",
      s.startLoad,
      { load: 4, base: null, marks: [], pendingCrop: null, undo: [], error: null, textEntry: null, saving: { copying: true } },
    ],
    ["an image of the current load becomes the base and drops the pending crop", (x) => s.adoptBase(x, 3, base("data:b"), []), { base: base("data:b"), marks: [], pendingCrop: null, undo: busy.undo }],
    ["undo's image comes with its marks", (x) => s.adoptBase(x, 3, base("data:b"), [two]), { base: base("data:b"), marks: [two], pendingCrop: null }],
    ["an image of an earlier load is dropped", (x) => s.adoptBase(x, 2, base("data:b"), []), busy],
    ["a failure of the current load shows", (x) => s.loadFailed(x, 3, "errNotAFile"), { error: "errNotAFile", base: busy.base }],
    ["a failure of an earlier load is dropped", (x) => s.loadFailed(x, 2, "errNotAFile"), busy],
    ["a mark goes at the end", (x) => s.commitMark(x, one), { marks: [one, two, one], pendingCrop: crop }],
    ["a new crop takes the place of the pending one", (x) => s.setPendingCrop(x, createDragAnnotation("crop", at(0, 0), at(50, 50))), { pendingCrop: createDragAnnotation("crop", at(0, 0), at(50, 50)) }],
    ["a press with the text tool moves the entry and empties it", (x) => s.openTextEntry(x, at(7, 8)), { textEntry: { anchor: at(7, 8), text: "" } }],
    ["typing changes the entry's text", (x) => s.editText(x, "hello"), { textEntry: { anchor: at(1, 2), text: "hello" } }],
    ["Escape closes the entry and keeps no mark", s.closeTextEntry, { textEntry: null, marks: [one, two] }],
    [
      "confirming commits the trimmed text and closes the entry",
      (x) => s.confirmText(s.editText(x, "  note ")),
      { textEntry: null, marks: [one, two, { kind: "text", x1: 1, y1: 2, x2: 1, y2: 2, text: "note", version: 1 }] },
    ],
    ["a blank text keeps the entry open", (x) => s.confirmText(s.editText(x, "   ")), { textEntry: { anchor: at(1, 2), text: "   " }, marks: [one, two] }],
    ["a snapshot keeps the base's source and its marks", s.pushSnapshot, { undo: [...busy.undo, { src: "data:a", annotations: [one, two] }], marks: [one, two] }],
    ["undo drops the last mark and leaves the pending crop", (x) => s.undoLast(x).session, { marks: [one], pendingCrop: crop, undo: busy.undo }],
    ["a save runs alone and clears the error", (x) => s.beginSave(s.endSave(x), false), { saving: { copying: false }, error: null }],
    ["a second save while one runs changes nothing", (x) => s.beginSave(x, false), busy],
    ["a save's end keeps the error shown meanwhile", (x) => s.endSave(x), { saving: null, error: "pinLoadFailed" }],
    ["a failed save shows its text and keeps marks, crop and undo", (x) => s.endSave(x, "errWriteDenied"), { saving: null, error: "errWriteDenied", marks: [one, two], pendingCrop: crop, undo: busy.undo }],
  ])("%s", (_name, change, expected) => {
    const before = structuredClone(busy);
    expect(change(busy)).toEqual({ ...busy, ...expected });
    expect(busy).toEqual(before);
  });

  it.each<[string, AnnotatorSession<string>, (session: AnnotatorSession<string>) => AnnotatorSession<string>]>([
    ["typing with the entry closed", { ...busy, textEntry: null }, (x) => s.editText(x, "a")],
    ["confirming with the entry closed", { ...busy, textEntry: null }, s.confirmText],
    ["a snapshot without a base image", { ...busy, base: null }, s.pushSnapshot],
    ["a snapshot of a base without a source", { ...busy, base: base("") }, s.pushSnapshot],
  ])("%s changes nothing", (_name, start, change) => {
    expect(change(start)).toBe(start);
  });
});

describe("undo", () => {
  it.each<[string, AnnotatorSession<string>, Partial<AnnotatorSession<string>>, string | null, boolean]>([
    ["with marks, drops the last one", busy, { marks: [one] }, null, true],
    ["without marks, takes the last snapshot off the stack to restore", { ...busy, marks: [] }, { marks: [], undo: [] }, "data:older", true],
    ["with neither, does nothing and is not offered", { ...busy, marks: [], undo: [] }, {}, null, false],
  ])("%s", (_name, start, expected, restored, offered) => {
    const { session, restore } = s.undoLast(start);
    expect(session).toEqual({ ...start, ...expected });
    expect(restore?.src ?? null).toBe(restored);
    expect(s.canUndo(start)).toBe(offered);
  });

  it("brings an uncropped image back with its marks as separate marks again", () => {
    let session = s.adoptBase(s.startLoad(s.emptySession<string>()), 1, base("data:a"), []);
    session = s.commitMark(s.commitMark(session, one), two);
    session = s.pushSnapshot(s.setPendingCrop(session, crop));
    session = s.adoptBase(session, 1, base("data:cropped", 80, 40), []);
    expect(session).toMatchObject({ marks: [], pendingCrop: null, undo: [{ src: "data:a", annotations: [one, two] }] });
    const { session: undone, restore } = s.undoLast(session);
    expect(restore).toEqual({ src: "data:a", annotations: [one, two] });
    expect(s.adoptBase(undone, 1, base(restore!.src), restore!.annotations)).toMatchObject({ base: base("data:a"), marks: [one, two], undo: [] });
  });

  it("drops a restore that a new load overtook", () => {
    const { session, restore } = s.undoLast({ ...busy, marks: [] });
    const reloaded = s.startLoad(session);
    expect(s.adoptBase(reloaded, session.load, base(restore!.src), restore!.annotations)).toBe(reloaded);
  });
});

describe("the crop to apply", () => {
  it.each<[string, AnnotatorSession<string>, object | null]>([
    ["the pending crop clamped to the canvas", busy, { left: 10, top: 20, width: 80, height: 40 }],
    ["none without a pending crop", { ...busy, pendingCrop: null }, null],
    ["none when it clamps below 4 pixels", { ...busy, pendingCrop: createDragAnnotation("crop", at(197, 10), at(260, 50)) }, null],
  ])("is %s", (_name, session, rect) => {
    expect(s.cropToApply(session, 200, 100)).toEqual(rect);
  });
});

describe("the session store", () => {
  it("tells its listeners of each change, and not of a transition that changed nothing", () => {
    const store = s.createSessionStore<string>();
    let told = 0;
    const stop = store.subscribe(() => told++);
    store.update(s.startLoad);
    store.update((x) => s.adoptBase(x, 0, base("data:stale"), []));
    store.update((x) => s.adoptBase(x, 1, base("data:a"), []));
    expect([told, store.get().base?.src]).toEqual([2, "data:a"]);
    stop();
    store.update((x) => s.commitMark(x, one));
    expect([told, store.get().marks]).toEqual([2, [one]]);
  });
});
