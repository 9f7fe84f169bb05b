import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { gunzipSync } from "node:zlib";
import { describe, expect, it } from "vitest";
import { withoutConfigParameters } from "./modelConfig";

/** A model whose slots hold the given components (null for an absent one). */
function model(components: Array<string | null>): Uint8Array {
  const header = 4 + 8 * components.length;
  const bodies = components.map((text) => (text === null ? null : new TextEncoder().encode(text)));
  const size = header + bodies.reduce((sum, body) => sum + (body?.byteLength ?? 0), 0);
  const bytes = new Uint8Array(size);
  const view = new DataView(bytes.buffer);
  view.setInt32(0, components.length, true);
  let at = header;
  bodies.forEach((body, slot) => {
    view.setBigInt64(4 + 8 * slot, BigInt(body === null ? -1 : at), true);
    if (body) {
      bytes.set(body, at);
      at += body.byteLength;
    }
  });
  return bytes;
}

/** The components of a model, read back by its offsets. */
function components(bytes: Uint8Array): Array<string | null> {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const count = view.getInt32(0, true);
  const offsets = Array.from({ length: count }, (_, slot) => Number(view.getBigInt64(4 + 8 * slot, true)));
  return offsets.map((offset, slot) => {
    if (offset === -1) return null;
    const end = Math.min(bytes.byteLength, ...offsets.filter((other, at) => at > slot && other >= offset));
    return new TextDecoder().decode(bytes.subarray(offset, end));
  });
}

const names = new Set(["legacy_only", "also_legacy"]);

describe("withoutConfigParameters", () => {
  it.each([
    ["drops the named lines and moves the later components", ["a 1\nlegacy_only 1\nb 2\n", null, "UNICHARSET", "LSTM"], ["a 1\nb 2\n", null, "UNICHARSET", "LSTM"]],
    ["matches whole names, with their padding", ["  also_legacy   T\nlegacy_only_not 3\n# legacy_only\n", "X"], ["legacy_only_not 3\n# legacy_only\n", "X"]],
    ["keeps a config that names none of them", ["a 1\n", "X"], ["a 1\n", "X"]],
    ["leaves a model without a config alone", [null, "X", "Y"], [null, "X", "Y"]],
    ["empties a config that holds only them", ["legacy_only 1", "X"], ["", "X"]],
  ] as const)("%s", (_name, given, expected) => {
    expect(components(withoutConfigParameters(model([...given]), names))).toEqual(expected);
  });

  it.each([
    ["nothing", new Uint8Array(0)],
    ["a count without its offsets", new Uint8Array([24, 0, 0, 0, 1, 2])],
    ["an offset past the end", model(["a 1\n", "X"]).map((byte, i) => (i === 12 ? 0x7f : byte))],
  ])("refuses %s", (_name, bytes) => {
    expect(() => withoutConfigParameters(bytes, names)).toThrow("not a Tesseract model file");
  });

  it("takes the legacy lines out of the Chinese model and leaves every other byte as it was", () => {
    const dir = dirname(createRequire(import.meta.url).resolve("@tesseract.js-data/chi_sim/package.json"));
    const original = new Uint8Array(gunzipSync(readFileSync(join(dir, "4.0.0_best_int", "chi_sim.traineddata.gz"))));
    const cut = withoutConfigParameters(original, new Set(["language_model_ngram_on", "allow_blob_division"]));
    const [before, ...rest] = components(original);
    const [after, ...restAfter] = components(cut);
    expect(before).toContain("language_model_ngram_on");
    expect(after).not.toContain("language_model_ngram_on");
    expect(after).not.toContain("allow_blob_division");
    expect(after).toContain("textord_use_cjk_fp_model T");
    expect(after!.split("\n").length).toBe(before!.split("\n").length - 2);
    expect(restAfter).toEqual(rest);
  });
});
