import { afterEach, describe, expect, it, vi } from "vitest";
import { currentLanguage, translate } from "./language";

function storageWith(value: string | null): Storage {
  const data = new Map<string, string>(value === null ? [] : [["kelto.lang", value]]);
  return {
    getItem: (key) => data.get(key) ?? null,
    setItem: (key, v) => void data.set(key, v),
    removeItem: (key) => void data.delete(key),
    clear: () => data.clear(),
    key: () => null,
    length: data.size,
  };
}

afterEach(() => vi.unstubAllGlobals());

describe("currentLanguage", () => {
  it.each([
    [null, "zh-TW", "zh"],
    [null, "zh-CN", "zh"],
    [null, "ZH", "zh"],
    [null, "en-GB", "en"],
    [null, "fr", "en"],
    [null, "", "en"],
    ["zh", "en-US", "zh"],
    ["en", "zh-CN", "en"],
    ["de", "zh-CN", "zh"],
    ["de", "fr", "en"],
  ])("stored %j, browser %j gives %s", (stored, browser, expected) => {
    vi.stubGlobal("localStorage", storageWith(stored));
    vi.stubGlobal("navigator", { language: browser });
    expect(currentLanguage()).toBe(expected);
  });

  it("is read afresh on every call", () => {
    const storage = storageWith(null);
    vi.stubGlobal("localStorage", storage);
    vi.stubGlobal("navigator", { language: "en-US" });
    expect(translate("saved")).toBe("Saved");
    storage.setItem("kelto.lang", "zh");
    expect(currentLanguage()).toBe("zh");
    expect(translate("saved")).toBe("已保存");
  });

  it("falls back to the browser language when storage cannot be read", () => {
    vi.stubGlobal("localStorage", {
      getItem() {
        throw new Error("denied");
      },
    });
    vi.stubGlobal("navigator", { language: "zh-HK" });
    expect(currentLanguage()).toBe("zh");
  });
});
