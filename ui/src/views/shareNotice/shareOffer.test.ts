import { describe, expect, it } from "vitest";
import { formatBytes } from "../../page/pageUtils";
import { countTone, parseShareOffer, secondsLeft } from "./shareOffer";

const hex = (text: string) => Array.from(new TextEncoder().encode(text), (b) => b.toString(16).padStart(2, "0")).join("");

describe("share offer", () => {
  it("reads the offer and takes 45 s when no time-out is given", () => {
    expect(parseShareOffer(hex(JSON.stringify({ transferId: "t1", fileName: "a.pdf", size: 3, peerName: "desk" })))).toEqual({
      transferId: "t1",
      fileName: "a.pdf",
      size: 3,
      peerName: "desk",
      timeoutSeconds: 45,
    });
  });

  it.each([
    ["no transferId", { fileName: "a.pdf" }],
    ["an empty file name", { transferId: "t", fileName: "" }],
    ["a number for the file name", { transferId: "t", fileName: 4 }],
  ])("refuses %s", (_name, offer) => {
    expect(parseShareOffer(hex(JSON.stringify(offer)))).toBeNull();
  });

  it("keeps the place in a batch only for a file of a batch of two or more", () => {
    const base = { transferId: "t1", fileName: "a.pdf", size: 3, peerName: "desk" };
    const read = (extra: object) => parseShareOffer(hex(JSON.stringify({ ...base, ...extra })));
    expect(read({ batchIndex: 1, batchTotal: 3 })).toMatchObject({ batchIndex: 1, batchTotal: 3 });
    for (const extra of [{ batchIndex: 0, batchTotal: 1 }, { batchIndex: 3, batchTotal: 3 }, { batchIndex: -1, batchTotal: 3 }, { batchIndex: "1", batchTotal: 3 }]) {
      expect(read(extra)).not.toHaveProperty("batchTotal");
    }
  });

  it("refuses what is not hexadecimal JSON", () => {
    for (const param of [null, "", "abc", "zz", hex("{oops")]) expect(parseShareOffer(param)).toBeNull();
  });

  it("counts down in whole seconds and turns to danger under a quarter of the time", () => {
    expect([secondsLeft(45, 0), secondsLeft(45, 999), secondsLeft(45, 1000), secondsLeft(45, 60_000)]).toEqual([45, 45, 44, 0]);
    expect([countTone(12, 45), countTone(11, 45)]).toEqual(["accent", "danger"]);
  });

  it("writes the sizes the notice shows", () => {
    expect([formatBytes(0), formatBytes(1023), formatBytes(1024)]).toEqual(["0 B", "1023 B", "1.0 KB"]);
  });
});
