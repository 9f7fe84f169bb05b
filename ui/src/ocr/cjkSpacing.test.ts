import { describe, expect, it } from "vitest";
import { closeCjkSpaces } from "./cjkSpacing";

describe("closeCjkSpaces", () => {
  it.each([
    ["你 好 世界", "你好世界"],
    ["你 好  \t 世 界", "你好世界"],
    ["你好 ， 世界 。", "你好，世界。"],
    ["（ 注 ） 见 第 3 页", "（注）见第 3 页"],
    ["你好 ！", "你好！"],
    ["你\u3000好", "你好"],
    // Latin text keeps its blanks, also next to Han characters.
    ["Hello world", "Hello world"],
    ["Hello 世界", "Hello 世界"],
    ["打开 Kelto 设置", "打开 Kelto 设置"],
    ["版本 2.0 已 发布", "版本 2.0 已发布"],
    ["他说 \"好 的\"", "他说 \"好的\""],
    // Lines stay lines.
    ["你好\n世界", "你好\n世界"],
    ["你 好 \n 世 界", "你好 \n 世界"],
    ["", ""],
  ])("%j becomes %j", (text, expected) => {
    expect(closeCjkSpaces(text)).toBe(expected);
  });
});
