import { describe, expect, it } from "vitest";
import { errorKeys, outcomeKeys } from "../bridge/backendTables";
import { en, zh } from "./stringTables";

const placeholders = (text: string) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();

describe("string tables", () => {
  it("hold the same 270 keys in both languages, none empty", () => {
    expect(Object.keys(en)).toHaveLength(270);
    expect(Object.keys(zh)).toEqual(Object.keys(en));
    for (const [key, text] of [...Object.entries(en), ...Object.entries(zh)]) {
      expect(text.trim(), key).not.toBe("");
    }
  });

  it("hold every key the back end answers with", () => {
    const missing = [...errorKeys, ...outcomeKeys].filter((key) => !(key in en) || !(key in zh));
    expect(missing).toEqual([]);
  });

  it("give each key the same placeholders in both languages", () => {
    const differing = Object.keys(en).filter(
      (key) => placeholders(en[key as keyof typeof en]).join() !== placeholders(zh[key as keyof typeof zh]).join(),
    );
    expect(differing).toEqual([]);
  });

  it("use the one ellipsis character, never three dots", () => {
    const dotted = Object.entries({ ...en }).concat(Object.entries(zh)).filter(([, text]) => text.includes("..."));
    expect(dotted).toEqual([]);
  });

  it.each([
    ["errNoFiles", "No files selected.", "没有选择文件。"],
    ["outcomeSaved", "Saved {count} files", "已保存 {count} 个文件"],
    ["shareSelectionCount", "{selected} of {total} selected", "已选 {selected}/{total}"],
    ["shareReceived", "{peer} sent you {name}.", "{peer} 给你发送了 {name}。"],
    ["agoMinutes", "{count}m ago", "{count} 分钟前"],
    ["processing", "Processing…", "处理中…"],
    ["sendTo", "Send to another Kelto", "发送到其他 Kelto"],
    ["keltoDrop", "KeltoDrop", "KeltoDrop"],
    ["historyNoMatches", "Nothing matches “{query}”.", "没有与“{query}”匹配的内容。"],
  ])("%s reads as written", (key, english, chinese) => {
    expect(en[key as keyof typeof en]).toBe(english);
    expect(zh[key as keyof typeof zh]).toBe(chinese);
  });

  // Kelto runs on Linux: no text sends the user to a macOS or Windows place.
  it.each(["Finder", "macOS", "System Settings", "Privacy & Security", "WinGet", "Explorer", "Windows Firewall", "访达", "隐私与安全性", "系统设置 ›"])(
    "name %s in no text",
    (place) => {
      const naming = [...Object.entries(en), ...Object.entries(zh)].filter(([, text]) => text.includes(place));
      expect(naming).toEqual([]);
    },
  );

  it("writes the full-screen capture the same way in Chinese for both keys", () => {
    expect(zh.fullScreen).toBe("全屏截图");
    expect(zh.captureFullscreen).toBe(zh.fullScreen);
  });

  it("names the product in 17 texts of each language", () => {
    expect(Object.values(en).filter((text) => text.includes("Kelto"))).toHaveLength(17);
    expect(Object.values(zh).filter((text) => text.includes("Kelto"))).toHaveLength(17);
  });
});
