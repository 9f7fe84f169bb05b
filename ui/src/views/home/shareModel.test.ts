import { describe, expect, it } from "vitest";
import { CommandFailure } from "../../bridge/shell";
import { droppedPaths, platformOf, shareFailureKey, togglePath, transferFraction } from "./shareModel";

describe("share panel rules", () => {
  it.each([
    ["share-peer-gone", "sharePeerGone"],
    ["Error: share-unreachable: connection refused", "shareUnreachable"],
    ["share-declined", "shareDeclined"],
    ["share-timeout", "shareTimeout"],
    ["share-no-ack", "shareFailed"],
    ["share-rejected", "shareFailed"],
    ["share-no-files", "shareFailed"],
    ["The source file changed while it was being sent.", "shareFailed"],
    ["share send failed: worker gone", "shareFailed"],
  ])("turns %s into %s", (text, key) => {
    expect(shareFailureKey(text)).toBe(key);
  });

  it.each([
    [new CommandFailure("share-peer-gone", "share-peer-gone"), "sharePeerGone"],
    [new CommandFailure("share-unreachable", "share-unreachable"), "shareUnreachable"],
    [new CommandFailure("share-declined", "share-declined"), "shareDeclined"],
    [new CommandFailure("share-timeout", "share-timeout"), "shareTimeout"],
    [new CommandFailure("share-no-ack", "share-no-ack"), "shareFailed"],
    [new CommandFailure("share-rejected", "share-rejected"), "shareFailed"],
    [new CommandFailure("share-no-files", "share-no-files"), "shareFailed"],
    // The code decides, whatever the text holds.
    [new CommandFailure("No answer: share-timeout", "share-declined"), "shareDeclined"],
    [new CommandFailure("share-declined", "share-rejected"), "shareFailed"],
    // Without a code the text is read as before.
    [new Error("share-unreachable: connection refused"), "shareUnreachable"],
    [{ message: "share-timeout" }, "shareTimeout"],
  ])("turns the failure %j into %s", (failure, key) => {
    expect(shareFailureKey(failure)).toBe(key);
  });

  it("reads Mac and Windows, and Linux for every other platform", () => {
    expect(["macos", "windows", "linux", "freebsd", ""].map((p) => platformOf(p).key)).toEqual([
      "shareMac",
      "shareWindows",
      "shareLinux",
      "shareLinux",
      "shareLinux",
    ]);
  });

  it("caps the fraction at one and takes zero for an empty total", () => {
    const event = { transferId: "t", fileName: "a", peerName: "p", state: "sending" as const, path: null };
    expect([
      transferFraction({ ...event, sent: 5, total: 10 }),
      transferFraction({ ...event, sent: 12, total: 10 }),
      transferFraction({ ...event, sent: 3, total: 0 }),
    ]).toEqual([0.5, 1, 0]);
  });

  it("takes a dropped array of strings, else the selection", () => {
    expect(droppedPaths('["/a","/b"]', ["/c"])).toEqual(["/a", "/b"]);
    for (const data of ["", "nonsense", '{"a":1}', '["/a",3]']) expect(droppedPaths(data, ["/c"])).toEqual(["/c"]);
  });

  it("appends a ticked path at the end and removes an unticked one", () => {
    expect(togglePath(["/a", "/b"], "/a")).toEqual(["/b"]);
    expect(togglePath(["/b"], "/a")).toEqual(["/b", "/a"]);
  });
});
