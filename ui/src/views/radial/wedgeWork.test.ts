import { describe, expect, it } from "vitest";
import type { FileKind, RadialMode } from "../../bridge/types";
import { fileKinds } from "./dropTargets";
import { wedgeIds } from "./radialModel";
import { wedgeWork, type WedgeWork } from "./wedgeWork";

const job = (action: string, target: string | null = null): WedgeWork => ({ kind: "job", action, target });

describe("the work of a wedge", () => {
  const cases: Array<[string, WedgeWork]> = [
    ["send", { kind: "share" }],
    ["pdfOcr", { kind: "pdfOcr" }],
    ["convert", { kind: "formats" }],
    ...["ocr", "edit", "annotate", "redact", "addBackground", "crop", "cutout"].map((id): [string, WedgeWork] => [id, { kind: "editor" }]),
    ["extractAudio", job("convert", "m4a")],
    ["plain", job("convert", "txt")],
    ["metadata", job("stripMetadata")],
    ["hd720", job("resize720")],
    ...["compress", "merge", "rotate", "flip", "grayscale", "resizeHalf", "mute", "frame", "mono", "reveal", "split", "text", "open"].map(
      (id): [string, WedgeWork] => [id, job(id)],
    ),
    // Names of the object prototype are ids like any other, never table entries.
    ["toString", job("toString")],
    ["constructor", job("constructor")],
  ];

  it.each(cases)("%s", (id, work) => {
    expect(wedgeWork(id)).toEqual(work);
  });

  it("knows every id that some kind offers in actions or tools mode", () => {
    const offered = new Set<string>(["send"]);
    for (const kind of fileKinds as readonly FileKind[]) {
      for (const mode of ["actions", "tools"] as RadialMode[]) {
        for (const id of wedgeIds(mode, kind, ["PNG"], true)) offered.add(id);
      }
    }
    const known = new Set(cases.map(([id]) => id));
    expect([...offered].filter((id) => !known.has(id))).toEqual([]);
  });
});
