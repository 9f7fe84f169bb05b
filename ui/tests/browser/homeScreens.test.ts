import { mkdir } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import { describe, expect, inject, it } from "vitest";
import { mockedContext, openPage, usePageServer } from "./harness";

const outputDir = fileURLToPath(new URL("../../test-output/", import.meta.url));

const suite = usePageServer(inject("productDir"));

const minute = 60_000;

function eightEntries(now: number) {
  const home = "/home/kelto";
  return [
    { path: `${home}/Pictures/Kelto/Kelto-20261226-101500.png`, kind: "image", at: now - 3 * minute, pinned: true },
    { path: `${home}/Videos/Kelto/Kelto Recording 2026-12-26 09.58.12.mp4`, kind: "video", at: now - 20 * 1000, pinned: false },
    { path: `${home}/Documents/quarterly report.pdf`, kind: "file", at: now - 4 * minute, pinned: false },
    { path: `${home}/Documents/meeting notes (OCR).txt`, kind: "text", at: now - 26 * minute, pinned: false },
    { path: `${home}/Pictures/tangerine tree (compressed).jpg`, kind: "image", at: now - 2 * 60 * minute, pinned: false },
    { path: `${home}/Downloads/Kelto/slides.md`, kind: "text", at: now - 5 * 60 * minute, pinned: false },
    { path: `${home}/Pictures/holiday (720p).webm`, kind: "video", at: now - 26 * 60 * minute, pinned: false },
    { path: `${home}/Pictures/scan 0042.heif`, kind: "image", at: now - 3 * 24 * 60 * minute, pinned: false },
  ];
}

describe("the home window's screenshots", () => {
  it.each([
    ["en", "empty"],
    ["en", "recent"],
    ["zh", "empty"],
    ["zh", "recent"],
  ] as const)("draws the %s window %s at 1080 x 720", async (lang, content) => {
    const context = await mockedContext(suite.browser, {
      state: {
        settings: { language: lang, setupReviewed: true },
        history: content === "recent" ? eightEntries(Date.now()) : [],
      },
    });
    await context.addInitScript(`localStorage.setItem("kelto.lang", ${JSON.stringify(lang)});`);
    const { page, errors } = await openPage(context, `${suite.origin}/index.html?view=main`);
    await page.setViewportSize({ width: 1080, height: 720 });
    await page.waitForSelector(content === "recent" ? ".home-recent" : ".home-empty");
    // Let the entry animations finish and the failed thumbnails turn into icons.
    await page.waitForTimeout(700);
    await mkdir(outputDir, { recursive: true });
    await page.screenshot({ path: `${outputDir}home-${lang}-${content}.png` });
    expect(errors).toEqual([]);
    await context.close();
  });

  it("draws a drag of a PNG and a .doc over File tools, and a hovered recent item", async () => {
    const context = await mockedContext(suite.browser, {
      state: { settings: { language: "en", setupReviewed: true }, history: eightEntries(Date.now()) },
    });
    const { page, errors } = await openPage(context, `${suite.origin}/index.html?view=main`);
    await page.setViewportSize({ width: 1080, height: 720 });
    await page.waitForSelector(".home-recent");
    await page.locator(".home-recent").nth(1).hover();
    const box = (await page.locator('[data-target="tools"]').boundingBox())!;
    const position = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    await page.evaluate(
      (at) => window.__KELTO_MOCK__.emit("kelto://drag-enter", { paths: ["/home/kelto/a.png", "/home/kelto/b.doc"], position: at }, "main"),
      position,
    );
    await page.waitForSelector('[data-target="tools"].is-drop-target');
    await page.waitForTimeout(400);
    await page.screenshot({ path: `${outputDir}home-en-dragging.png` });
    expect(errors).toEqual([]);
    await context.close();
  });
});
