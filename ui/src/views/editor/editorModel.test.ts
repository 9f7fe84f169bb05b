import { describe, expect, it } from "vitest";
import { extensionOf } from "../../page/pageUtils";
import { saveAsRequest } from "./editorModel";

describe("editor save as", () => {
  it.each([
    ["C:\\Photos\\a.jpeg", { defaultPath: "C:/Photos/a.jpeg", filters: [{ name: "JPEG", extensions: ["jpeg"] }] }],
    ["/home/u/notes/readme", { defaultPath: "/home/u/notes/readme" }],
    ["/home/u/Clip.MP4", { defaultPath: "/home/u/Clip.MP4", filters: [{ name: "MP4", extensions: ["mp4"] }] }],
  ])("offers %s in its folder", (path, expected) => {
    expect(saveAsRequest(path, extensionOf(path))).toEqual(expected);
  });
});
