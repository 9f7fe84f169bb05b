import { mkdir } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import type { BrowserContext, Page } from "playwright-core";
import { afterEach, beforeAll, describe, expect, inject, it } from "vitest";
import { mockedContext, openPage, usePageServer, type MockConfig } from "./harness";

// The views at the sizes of their windows (config/app_config.cpp): the home window at its minimum
// and default sizes, the fixed recorder bar, result card and ring, in both languages.

const outputDir = fileURLToPath(new URL("../../test-output/", import.meta.url));
const suite = usePageServer(inject("productDir"));

const homeSizes = [
  { name: "minimum", width: 900, height: 620 },
  { name: "default", width: 1080, height: 720 },
] as const;
const languages = ["en", "zh"] as const;
type Lang = (typeof languages)[number];
const homeCases = languages.flatMap((lang) => homeSizes.map((size) => [lang, size] as const));

const home = "/home/kelto";
const minute = 60_000;

let opened: BrowserContext[] = [];
afterEach(async () => {
  await Promise.all(opened.map((context) => context.close()));
  opened = [];
});

beforeAll(async () => {
  await mkdir(outputDir, { recursive: true });
});

async function openView(
  view: string,
  lang: Lang,
  size: { width: number; height: number },
  config: MockConfig = {},
  search = "",
  fixedNow?: number,
): Promise<{ page: Page; errors: string[] }> {
  const state = { ...config.state, settings: { setupReviewed: true, language: lang, ...(config.state?.settings as object) } };
  const context = await mockedContext(suite.browser, { ...config, state }, { viewport: { width: size.width, height: size.height } });
  opened.push(context);
  // A page that shows times reads this clock, however long the page takes to load.
  if (fixedNow !== undefined) await context.clock.setFixedTime(fixedNow);
  await context.addInitScript(`localStorage.setItem("kelto.lang", ${JSON.stringify(lang)});`);
  const { page, errors } = await openPage(context, `${suite.origin}/index.html?view=${view}${search}`);
  return { page, errors };
}

async function openHome(lang: Lang, size: { width: number; height: number }, config: MockConfig = {}) {
  const opened = await openView("main", lang, size, config);
  await opened.page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("get_app_settings").length > 0);
  return opened;
}

interface Box {
  what: string;
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** The bounding boxes of the elements that `selector` finds, named by their text or label. */
function boxesOf(page: Page, selector: string): Promise<Box[]> {
  return page.evaluate((sel) => {
    return [...document.querySelectorAll(sel)].map((element) => {
      const rect = element.getBoundingClientRect();
      const what = element.getAttribute("aria-label") || element.textContent || element.className;
      return { what: String(what), left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom };
    });
  }, selector);
}

const outside = (boxes: Box[], width: number, height: number) =>
  boxes.filter((box) => box.left < 0 || box.top < 0 || box.right > width + 0.5 || box.bottom > height + 0.5);

const intersect = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/** The text boxes under `root` whose text is wider than the box (it runs out or is cut off). */
function overflowingText(page: Page, root: string): Promise<string[]> {
  return page.evaluate((selector) => {
    const found: string[] = [];
    for (const scope of document.querySelectorAll(selector)) {
      for (const element of [scope, ...scope.querySelectorAll("*")]) {
        // Not shown, or kept only for assistive technology (a 1 px box).
        if (!(element instanceof HTMLElement) || element.offsetParent === null || element.clientWidth <= 1) continue;
        const hasText = [...element.childNodes].some((node) => node.nodeType === Node.TEXT_NODE && node.textContent!.trim() !== "");
        if (hasText && element.scrollWidth > element.clientWidth) {
          found.push(`${element.className || element.tagName}: "${element.textContent}" ${element.scrollWidth} > ${element.clientWidth}`);
        }
      }
    }
    return found;
  }, root);
}

const shoot = (page: Page, name: string) => page.screenshot({ path: `${outputDir}${name}.png`, animations: "disabled" });

describe("the home bar", () => {
  it.each(homeCases)("keeps every control inside the window and usable (%s, %o)", async (lang, size) => {
    const { page, errors } = await openHome(lang, size);
    // Every width from this size up to a wide window, in steps.
    for (let width = size.width; width <= 1440; width += width < 1100 ? 20 : 170) {
      await page.setViewportSize({ width, height: size.height });
      await page.waitForFunction((w) => window.innerWidth === w, width);
      const controls = await boxesOf(page, ".home-brand, .home-bar-actions > .ui-button");
      expect(controls).toHaveLength(5);
      expect(outside(controls, width, size.height), `${width} px`).toEqual([]);
      for (let i = 1; i < controls.length; i++) expect(intersect(controls[i - 1], controls[i]), `${width} px`).toBe(false);
      const usable = await page.evaluate(() =>
        [...document.querySelectorAll<HTMLElement>(".home-bar-actions > .ui-button")].map((button) => {
          const rect = button.getBoundingClientRect();
          const hit = document.elementFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2);
          return { hit: hit !== null && button.contains(hit), tooltip: button.title !== "", icon: button.querySelector("svg") !== null };
        }),
      );
      expect(usable, `${width} px`).toEqual(Array(4).fill({ hit: true, tooltip: true, icon: true }));
      if (width === size.width) await shoot(page, `home-bar-${lang}-${size.name}`);
    }
    // However narrow, each button keeps its name for assistive technology.
    for (const name of lang === "en" ? ["Full screen", "Capture area", "Record area", "Settings"] : ["全屏截图", "区域截图", "录制区域", "设置"]) {
      expect(await page.locator(".home-bar").getByRole("button", { name, exact: false }).count(), name).toBe(1);
    }
    expect(errors).toEqual([]);
  });

  it.each([
    [900, "compact"],
    [1600, "full"],
  ])("drops the shortcut chips before the labels (%d px, English)", async (width, level) => {
    const { page } = await openHome("en", { width, height: 720 });
    await page.waitForSelector(`.home-bar[data-fit="${level}"]`);
    const shown = await page.evaluate(() => ({
      chips: [...document.querySelectorAll(".home-bar kbd")].filter((kbd) => (kbd as HTMLElement).offsetParent !== null).length,
      labels: [...document.querySelectorAll<HTMLElement>(".home-bar-label")].filter((label) => label.getBoundingClientRect().width > 1).length,
    }));
    expect(shown).toEqual({ chips: level === "full" ? 3 : 0, labels: 3 });
  });
});

describe("the settings sheet", () => {
  it.each(homeCases)("shows every tab whole, however it was opened (%s, %o)", async (lang, size) => {
    const { page, errors } = await openHome(lang, size);
    const captions = lang === "en" ? ["System settings", "Runtime components", "Updates"] : ["系统设置", "运行组件", "更新"];
    const check = async (selected: string) => {
      await page.locator(`.home-settings.is-open [role=tab][aria-selected=true]`).getByText(selected).waitFor();
      // The sheet slides in; measure it where it comes to rest.
      await page.waitForFunction(() => getComputedStyle(document.querySelector(".home-settings")!).transform === "none");
      await page.waitForTimeout(260);
      const tabs = await boxesOf(page, ".home-settings-tabs [role=tab]");
      const [row] = await boxesOf(page, ".home-settings-tabs");
      expect(tabs.map((tab) => tab.what)).toEqual(captions);
      expect(outside(tabs, size.width, size.height), selected).toEqual([]);
      expect(tabs.filter((tab) => tab.left < row.left - 0.5 || tab.right > row.right + 0.5), selected).toEqual([]);
      expect(await overflowingText(page, ".home-settings-tabs"), selected).toEqual([]);
      expect(await page.locator(".home-settings h2").textContent()).toBe(selected);
    };
    // The tray's update item and the update banner open the sheet straight on Updates.
    await page.evaluate(() => window.__KELTO_MOCK__.emit("app://open-updates", null, "main"));
    await check(captions[2]);
    await shoot(page, `settings-tabs-${lang}-${size.name}`);
    await page.getByRole("tab", { name: captions[1] }).click();
    await check(captions[1]);
    await page.getByRole("tab", { name: captions[0] }).click();
    await check(captions[0]);
    expect(errors).toEqual([]);
  });
});

describe("the settings sheet's tab row", () => {
  it.each(languages)("scrolls to the selected tab when even the captions alone do not fit (%s)", async (lang) => {
    const { page } = await openHome(lang, homeSizes[0]);
    // Narrower than any window makes it, to reach the last resort.
    await page.addStyleTag({ content: ".home .ui-surface.home-settings { width: 230px; }" });
    const selectedInRow = async () => {
      const [selected] = await boxesOf(page, ".home-settings-tabs [aria-selected=true]");
      const [row] = await boxesOf(page, ".home-settings-tabs");
      return selected.left >= row.left - 0.5 && selected.right <= row.right + 0.5;
    };
    await page.evaluate(() => window.__KELTO_MOCK__.emit("app://open-updates", null, "main"));
    await page.waitForFunction(() => getComputedStyle(document.querySelector(".home-settings")!).transform === "none");
    await page.waitForTimeout(260);
    expect(await page.locator(".home-settings-tabs").getAttribute("data-fit")).toBe("captions");
    expect(await selectedInRow()).toBe(true);
    await page.keyboard.press("Escape");
    await page.locator(".home-bar").getByRole("button", { name: lang === "en" ? "Settings" : "设置" }).click();
    await page.getByRole("tab", { name: lang === "en" ? "System settings" : "系统设置" }).click();
    expect(await selectedInRow()).toBe(true);
  });
});

describe("the recent list", () => {
  // Longer than a row of the widest card, so that it is cut at every size.
  const long = `${home}/Pictures/Holidays 2026/Kelto screenshots from the trip to the coast/${"and the mountains/".repeat(5)}the coast`;
  const history = (now: number) => [
    { path: `${long}/Kelto-20261226-101500 2.png`, kind: "image", at: now - 3 * minute, pinned: false },
    { path: `${home}/Documents/quarterly report for the board meeting in December.pdf`, kind: "file", at: now - 2 * 60 * minute, pinned: true },
    { path: `${home}/a.png`, kind: "image", at: now - 26 * 60 * minute, pinned: false },
  ];

  it.each(homeCases)("keeps the hovered row's actions off its text (%s, %o)", async (lang, size) => {
    const { page, errors } = await openHome(lang, size, { state: { history: history(Date.now()) } });
    const rows = page.locator(".home-recent");
    await rows.nth(2).waitFor();
    await page.waitForTimeout(400);
    for (let i = 0; i < 3; i++) {
      await rows.nth(i).scrollIntoViewIfNeeded();
      await rows.nth(i).hover();
      await page.waitForFunction((n) => {
        const actions = document.querySelectorAll(".home-recent-actions")[n];
        return getComputedStyle(actions).opacity === "1";
      }, i);
      const [actions] = await boxesOf(page, `.home-recent:nth-child(${i + 1}) .home-recent-actions`);
      const texts = await boxesOf(page, `.home-recent:nth-child(${i + 1}) :is(strong, .home-recent-when, .home-recent-folder)`);
      expect(texts).toHaveLength(3);
      expect(texts.filter((text) => intersect(text, actions)), `row ${i}`).toEqual([]);
      expect(await overflowingText(page, `.home-recent:nth-child(${i + 1})`), `row ${i}`).toEqual([]);
      if (i === 0) await shoot(page, `recent-hover-${lang}-${size.name}`);
    }
    // Cut in the middle: the ends that tell the entries apart stay.
    const first = await page.evaluate(() => {
      const row = document.querySelector(".home-recent")!;
      return { name: row.querySelector("strong")!.textContent!, folder: row.querySelector(".home-recent-folder")!.textContent!, title: row.getAttribute("title") };
    });
    expect(first.name.endsWith("101500 2.png") || first.name === "Kelto-20261226-101500 2.png", first.name).toBe(true);
    expect(first.folder.endsWith("coast"), first.folder).toBe(true);
    expect(first.folder).toContain("…");
    expect(first.title).toBe(`${long}/Kelto-20261226-101500 2.png`);
    expect(await page.locator(".home-recent").nth(2).locator("strong").textContent()).toBe("a.png");
    expect(errors).toEqual([]);
  });
});

describe("the hotkey alert", () => {
  const held = { live: false, hotkeys: ["Alt+Shift+2", "Alt+Shift+3", "Alt+Shift+4"], others: [], failed: ["Alt+Shift+3"] };
  const texts = {
    en: {
      held: "Another program holds Alt+Shift+3 (Record area), so this shortcut does nothing here.",
      heldTwo: "Another program holds Alt+Shift+2 (Capture area) and Alt+Shift+3 (Record area), so these shortcuts do nothing here.",
      still: "Tried again: another program still holds Alt+Shift+3 (Record area). Close it, then try again.",
      live: "The global shortcuts work again.",
    },
    zh: {
      held: "Alt+Shift+3（录制区域）已被其他程序占用，在这里不起作用。",
      heldTwo: "Alt+Shift+2（区域截图）和Alt+Shift+3（录制区域）已被其他程序占用，在这里不起作用。",
      still: "已重试：Alt+Shift+3（录制区域）仍被其他程序占用。请关闭该程序后再试。",
      live: "全局快捷键已恢复可用。",
    },
  };

  it.each(homeCases)("names the held shortcut, stays clear of the art and shows what the fix did (%s, %o)", async (lang, size) => {
    const { page, errors } = await openHome(lang, size, { replies: { hotkey_status: held, reclaim_hotkeys: held } });
    const alert = page.locator(".home-alert-hotkeys");
    await alert.getByText(texts[lang].held).waitFor();
    await page.waitForTimeout(500);
    const [banner] = await boxesOf(page, ".home-alert-hotkeys");
    const art = await boxesOf(page, ".home-drop-art, .home-drop-card, .home-drop h1");
    expect(art.filter((box) => intersect(box, banner))).toEqual([]);
    expect(outside([banner], size.width, size.height)).toEqual([]);
    await shoot(page, `hotkeys-held-${lang}-${size.name}`);

    // The fix runs (the button says so), and the shortcut is still held.
    await page.evaluate(() => window.__KELTO_MOCK__.hold("reclaim_hotkeys"));
    const fix = alert.getByRole("button");
    await fix.click();
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("reclaim_hotkeys").length === 1);
    expect(await fix.isDisabled()).toBe(true);
    expect(await fix.getAttribute("aria-busy")).toBe("true");
    expect(await fix.locator(".spin").count()).toBe(1);
    await page.evaluate(() => window.__KELTO_MOCK__.release("reclaim_hotkeys"));
    await alert.getByText(texts[lang].still).waitFor();
    expect(await fix.isDisabled()).toBe(false);
    await shoot(page, `hotkeys-still-held-${lang}-${size.name}`);

    // Freed meanwhile: the next try makes them live, the alert goes and a toast says so.
    await page.evaluate(
      (status) => window.__KELTO_MOCK__.reply("reclaim_hotkeys", status),
      { ...held, live: true, failed: [] },
    );
    await fix.click();
    await page.locator(".main-toast").getByText(texts[lang].live).waitFor();
    expect(await alert.count()).toBe(0);
    expect(errors).toEqual([]);
  });

  it.each(languages)("names every held shortcut, in the order of the bar's list (%s)", async (lang) => {
    const { page } = await openHome(lang, homeSizes[0], {
      replies: { hotkey_status: { ...held, failed: ["Alt+Shift+2", "Alt+Shift+3"] } },
    });
    await page.locator(".home-alert-hotkeys").getByText(texts[lang].heldTwo).waitFor();
  });
});

describe("the recorder bar", () => {
  it.each([
    ["en", 3_599_000, "59:59"],
    ["zh", 3_599_000, "59:59"],
    ["en", 3_700_000, "01:01:40"],
    ["zh", 360_000_000, "100:00:00"],
  ] as const)("fits its texts on one line each (%s, %d ms)", async (lang, elapsed, shown) => {
    const now = Date.parse("2026-12-27T10:00:00Z");
    const { page, errors } = await openView(
      "recorder",
      lang,
      { width: 300, height: 88 },
      { state: { recording: { output: `${home}/Videos/a.mp4`, startedAt: now - elapsed } } },
      "",
      now,
    );
    await page.waitForFunction((time) => document.querySelector(".recorder-time")?.textContent?.startsWith(time.slice(0, -1)), shown);
    expect(await page.getByRole("button", { name: lang === "en" ? "Stop recording" : "停止录制" }).count()).toBe(1);
    const lines = () =>
      page.evaluate(() =>
        [...document.querySelectorAll<HTMLElement>(".recorder-time, .recorder-label, .recorder-stop")].map((element) => {
          const height = parseFloat(getComputedStyle(element).lineHeight) || parseFloat(getComputedStyle(element).fontSize) * 1.3;
          return { what: element.className, oneLine: element.getBoundingClientRect().height < 2 * height || element.tagName === "BUTTON" };
        }),
      );
    expect(await page.textContent(".recorder-label")).toBe(lang === "en" ? "Record area" : "录制区域");
    expect((await lines()).filter((line) => !line.oneLine)).toEqual([]);
    expect(await overflowingText(page, ".recorder-hud")).toEqual([]);
    expect(outside(await boxesOf(page, ".recorder-hud, .recorder-hud > *"), 300, 88)).toEqual([]);
    await shoot(page, `recorder-${lang}-${shown.replace(/:/g, "")}`);
    // While it stops the button reads "Processing…".
    await page.evaluate(() => window.__KELTO_MOCK__.hold("stop_recording"));
    await page.click(".recorder-stop");
    await page.waitForSelector(".recorder-stop:disabled");
    expect(await overflowingText(page, ".recorder-hud")).toEqual([]);
    expect(outside(await boxesOf(page, ".recorder-hud > *"), 300, 88)).toEqual([]);
    await shoot(page, `recorder-stopping-${lang}-${shown.replace(/:/g, "")}`);
    expect(errors).toEqual([]);
  });
});

describe("the result card", () => {
  const hex = (value: unknown) =>
    Array.from(new TextEncoder().encode(JSON.stringify(value)), (b) => b.toString(16).padStart(2, "0")).join("");
  const card = (lang: Lang, path: string, kind: string) =>
    openView("result-card", lang, { width: 392, height: 108 }, {}, `&info=${hex({ path, name: "", kind, ttlMs: 60_000 })}`);

  it.each([
    ["en", `${home}/Pictures/Kelto/Kelto-20261226-101500.png`, "image", "00.png"],
    ["zh", `${home}/Pictures/Kelto/Kelto-20261226-101500 2.png`, "image", "00 2.png"],
    ["en", `${home}/Videos/Kelto/Kelto Recording 2026-12-26 10.15.00.mp4`, "video", "00.mp4"],
    ["zh", `${home}/Videos/Kelto/Kelto Recording 2026-12-26 10.15.00.mp4`, "video", "00.mp4"],
  ] as const)("cuts a long name in its middle, keeping its end (%s, %s)", async (lang, path, kind, end) => {
    const { page, errors } = await card(lang, path, kind);
    await page.waitForSelector(".result-card-name");
    const name = (await page.textContent(".result-card-name"))!;
    const whole = path.slice(path.lastIndexOf("/") + 1);
    // The start, "…" and an end at least as long, the extension in it, and the time's seconds.
    const [start, finish] = name.split("…");
    expect(whole.startsWith(start) && whole.endsWith(finish), name).toBe(true);
    expect(finish.length, name).toBeGreaterThanOrEqual(start.length);
    expect(finish.endsWith(end), name).toBe(true);
    expect(await page.getAttribute(".result-card-name", "title")).toBe(path);
    expect(await overflowingText(page, ".result-card")).toEqual([]);
    await shoot(page, `result-card-${kind}-${lang}`);
    // The copy confirmation on the third line fits as well.
    await page.click(".result-card-copy-button");
    await page.waitForSelector(".result-card-message");
    expect(await overflowingText(page, ".result-card")).toEqual([]);
    expect(outside(await boxesOf(page, ".result-card, .result-card-actions > *"), 392, 108)).toEqual([]);
    expect(errors).toEqual([]);
  });

  it("keeps a short name whole", async () => {
    const { page } = await card("en", "/p/a.png", "image");
    await page.waitForSelector(".result-card-name");
    expect(await page.textContent(".result-card-name")).toBe("a.png");
  });
});

describe("the ring's error box", () => {
  it.each(languages)("covers the file pills and fits its texts (%s)", async (lang) => {
    const { page, errors } = await openView("radial", lang, { width: 760, height: 760 });
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("get_radial_context").length > 0);
    await page.evaluate(() =>
      window.__KELTO__!.invoke("show_files_in_radial", {
        files: ["/home/kelto/Pictures/a very long file name of a holiday picture.png", "/home/kelto/b.png"],
        mode: "tools",
      }),
    );
    await page.waitForSelector(".radial-stage:not(.radial-waiting) .radial-file-pill");
    const pills = await boxesOf(page, ".radial-file-pill, .radial-size-pill");
    await page.evaluate(() => window.__KELTO_MOCK__.scriptNextJob({ error: "errWriteDenied" }));
    await page.locator(".radial-label", { hasText: lang === "en" ? "Compress" : "压缩" }).click();
    await page.waitForSelector(".radial-error");
    await page.mouse.move(380, 380);
    const covered = await page.evaluate(
      (points) =>
        points.map(({ x, y }) => {
          const hit = document.elementFromPoint(x, y);
          return hit !== null && hit.closest(".radial-error") !== null;
        }),
      pills.map((pill) => ({ x: (pill.left + pill.right) / 2, y: (pill.top + pill.bottom) / 2 })),
    );
    expect(covered).toEqual([true, true]);
    expect(await page.evaluate(() => getComputedStyle(document.querySelector(".radial-error")!).backgroundColor)).toBe("rgb(255, 250, 246)");
    expect(await page.locator(".radial-file-pill").isVisible()).toBe(false);
    expect(await overflowingText(page, ".radial-error")).toEqual([]);
    await shoot(page, `radial-error-${lang}`);
    await page.click(".radial-error-close");
    expect(await page.locator(".radial-file-pill").isVisible()).toBe(true);
    expect(errors).toEqual([]);
  });
});

describe("the editor window", () => {
  const editorSizes = [
    { name: "minimum", width: 820, height: 580 },
    { name: "default", width: 1120, height: 780 },
  ] as const;
  const editorCases = languages.flatMap((lang) => editorSizes.map((size) => [lang, size] as const));

  it.each(editorCases)("keeps its bars and the OCR panel inside the window, texts whole (%s, %o)", async (lang, size) => {
    const path = `${home}/Pictures/Kelto-20261226-101500.png`;
    const { page, errors } = await openView("editor", lang, size, {
      state: { editorSession: { path, kind: "image" } },
      files: { [path]: {} },
    });
    await page.waitForSelector(".editor-ocr");
    await page.click(".editor-ocr");
    await page.waitForSelector(".ocr-panel");
    const controls = ".editor-titlebar button, .editor-toolbar button, .editor-path, .ocr-panel button, .ocr-output";
    expect(outside(await boxesOf(page, controls), size.width, size.height)).toEqual([]);
    expect(await overflowingText(page, ".editor-toolbar, .ocr-panel-head, .ocr-actions")).toEqual([]);
    await shoot(page, `editor-ocr-${lang}-${size.name}`);
    expect(errors).toEqual([]);
  });
});
