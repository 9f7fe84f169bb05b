import { mkdir } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { describe, expect, inject, it } from "vitest";
import { en } from "../../src/i18n/stringTables";
import { mockedContext, openPage, usePageServer } from "./harness";

// The Annotator alone on the gallery build's stage, against the mock back end. Every mark is
// made with real pointer input and checked in the pixels of the canvas.

const outputDir = fileURLToPath(new URL("../../test-output/", import.meta.url));
const suite = usePageServer(inject("galleryDir"));

type Rgba = [number, number, number, number];
interface Fill {
  x: number;
  y: number;
  w: number;
  h: number;
  colour: string;
}

interface TextCall {
  kind: "fill" | "stroke";
  text: string;
  font: string;
  lineWidth: number;
}

declare global {
  interface Window {
    __textCalls: TextCall[];
  }
}

const SOURCE = "/home/kelto/Pictures/shot.png";

/** An Annotator showing a width × height PNG of one colour with some filled rectangles. */
async function annotatorWith(width: number, height: number, background: string, fills: Fill[] = [], viewport = { width: 1280, height: 900 }) {
  const context = await mockedContext(suite.browser);
  const { page, errors } = await openPage(context, `${suite.origin}/index.html?view=gallery&part=annotator`);
  await page.setViewportSize(viewport);
  await page.waitForSelector(".annotator-shell");
  await page.evaluate(
    ({ width, height, background, fills, path }) => {
      const canvas = document.createElement("canvas");
      canvas.width = width;
      canvas.height = height;
      const context = canvas.getContext("2d")!;
      context.fillStyle = background;
      context.fillRect(0, 0, width, height);
      for (const fill of fills) {
        context.fillStyle = fill.colour;
        context.fillRect(fill.x, fill.y, fill.w, fill.h);
      }
      window.__KELTO_MOCK__.reply("read_image_data", canvas.toDataURL("image/png"));
      // Every text drawn, with the font and line width it was drawn with.
      window.__textCalls = [];
      const proto = CanvasRenderingContext2D.prototype;
      for (const [kind, name] of [["fill", "fillText"], ["stroke", "strokeText"]] as const) {
        const original = proto[name];
        proto[name] = function (this: CanvasRenderingContext2D, text: string, x: number, y: number, maxWidth?: number) {
          window.__textCalls.push({ kind, text, font: this.font, lineWidth: this.lineWidth });
          return maxWidth === undefined ? original.call(this, text, x, y) : original.call(this, text, x, y, maxWidth);
        } as typeof original;
      }
      window.__KELTO_STAGE__!.open(path);
    },
    { width, height, background, fills, path: SOURCE },
  );
  await waitForSize(page, width, height);
  return { page, errors };
}

async function waitForSize(page: Page, width: number, height: number) {
  await page.waitForFunction(
    ([w, h]) => {
      const canvas = document.querySelector<HTMLCanvasElement>(".annotator-canvas");
      const stage = document.querySelector(".annotator-stage");
      return canvas?.width === w && canvas.height === h && stage && !stage.hasAttribute("hidden");
    },
    [width, height],
  );
}

/** The client position of an image pixel position, however the canvas is scaled. */
async function clientPoint(page: Page, x: number, y: number) {
  return page.evaluate(
    ([x, y]) => {
      const canvas = document.querySelector<HTMLCanvasElement>(".annotator-overlay")!;
      const box = canvas.getBoundingClientRect();
      return { x: box.left + (x / canvas.width) * box.width, y: box.top + (y / canvas.height) * box.height };
    },
    [x, y],
  );
}

async function drag(page: Page, from: [number, number], to: [number, number]) {
  const start = await clientPoint(page, ...from);
  const end = await clientPoint(page, ...to);
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move((start.x + end.x) / 2, (start.y + end.y) / 2);
  await page.mouse.move(end.x, end.y);
  await page.mouse.up();
  await settle(page);
}

async function click(page: Page, at: [number, number]) {
  const point = await clientPoint(page, ...at);
  await page.mouse.click(point.x, point.y);
  await settle(page);
}

async function choose(page: Page, name: string) {
  await page.click(`.annotator-toolbar [data-name="${name}"]`);
}

/** Two frames: React has rendered and the canvases are drawn. */
async function settle(page: Page) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

/** The visible canvas's pixels in a rectangle, as rows of RGBA. */
async function pixels(page: Page, x: number, y: number, w: number, h: number): Promise<number[]> {
  return page.evaluate(
    ([x, y, w, h]) => {
      const canvas = document.querySelector<HTMLCanvasElement>(".annotator-canvas")!;
      return Array.from(canvas.getContext("2d")!.getImageData(x, y, w, h).data);
    },
    [x, y, w, h],
  );
}

async function pixel(page: Page, x: number, y: number): Promise<Rgba> {
  return (await pixels(page, x, y, 1, 1)) as Rgba;
}

function countWhere(data: number[], test: (rgba: Rgba) => boolean): number {
  let count = 0;
  for (let at = 0; at < data.length; at += 4) if (test(data.slice(at, at + 4) as Rgba)) count++;
  return count;
}

const near = (a: Rgba, b: Rgba, tolerance = 3) => a.every((value, i) => Math.abs(value - b[i]) <= tolerance);

describe("the annotator's marks on a 400-pixel-wide image take their minimum sizes", () => {
  it("stroke 3, arrow head 15, number radius 16 with a 17 px label, stamp 18, text 18 px outlined 3 px", async () => {
    const { page, errors } = await annotatorWith(400, 300, "#000000");

    // A rectangle's stroke is 3 px: across its left side the coverage of the stroke colour adds up to 3.
    await drag(page, [40, 40], [140, 120]);
    const row = await pixels(page, 30, 80, 20, 1);
    let coverage = 0;
    for (let at = 0; at < row.length; at += 4) coverage += row[at] / 255; // red 255 on black
    expect(coverage).toBeCloseTo(3, 0);

    // An arrow pointing right: its head reaches 15 × cos(π/7) = 13.5 px back from the tip.
    await choose(page, "arrow");
    await drag(page, [180, 60], [380, 60]);
    const head = await pixels(page, 340, 40, 60, 40);
    let leftmost = Infinity;
    for (let y = 0; y < 40; y++) {
      if (Math.abs(40 + y - 60) < 4) continue; // the shaft
      for (let x = 0; x < 60; x++) if (head[(y * 60 + x) * 4] > 127) leftmost = Math.min(leftmost, 340 + x);
    }
    // 380 − 13.5 − 1.5 (the round cap) = 365; a head of 12 would stop at 367.7, one of 25 at 356.
    expect(leftmost).toBeGreaterThanOrEqual(364);
    expect(leftmost).toBeLessThanOrEqual(366);

    // A number's disc covers π × 16² ≈ 804 pixels (disc and label are both bright red).
    await choose(page, "number");
    await click(page, [80, 220]);
    const disc = await pixels(page, 50, 190, 60, 60);
    expect(Math.abs(countWhere(disc, ([r]) => r > 120) - Math.PI * 16 * 16)).toBeLessThan(30);

    // A stamp's disc covers π × 18² ≈ 1018 pixels (green disc, white check).
    await choose(page, "stamp");
    await click(page, [200, 220]);
    const stamp = await pixels(page, 170, 190, 60, 60);
    expect(Math.abs(countWhere(stamp, ([, g]) => g > 80) - Math.PI * 18 * 18)).toBeLessThan(30);

    await choose(page, "text");
    await click(page, [280, 200]);
    await page.fill(".annotator-text-entry input", "  Note  ");
    await page.keyboard.press("Enter");
    await settle(page);
    expect(await page.locator(".annotator-text-entry").count()).toBe(0);

    const calls = await page.evaluate(() => window.__textCalls);
    expect(calls).toContainEqual({ kind: "fill", text: "1", font: expect.stringMatching(/^(700|bold) 17px /), lineWidth: 3 });
    expect(calls).toContainEqual({ kind: "stroke", text: "Note", font: expect.stringMatching(/^600 18px /), lineWidth: 3 });
    expect(calls.at(-1)).toEqual({ kind: "fill", text: "Note", font: expect.stringMatching(/^600 18px /), lineWidth: 3 });
    // Orange letters with a white outline, their top-left corner at the click.
    const text = await pixels(page, 278, 198, 50, 24);
    expect(countWhere(text, ([r, g, b]) => r > 200 && g > 200 && b > 200)).toBeGreaterThan(20);
    expect(countWhere(text, ([r, g, b]) => r > 200 && g < 110 && b < 80)).toBeGreaterThan(20);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});

describe("numbers, undo and the text entry", () => {
  it("numbers run 1, 2, 3; after undoing 3 the next is 3 again", async () => {
    const { page } = await annotatorWith(400, 300, "#ffffff");
    await choose(page, "number");
    for (const x of [60, 140, 220]) await click(page, [x, 100]);
    await page.click('[data-name="undo"]');
    await settle(page);
    expect(await pixel(page, 220 + 10, 100)).toEqual([255, 255, 255, 255]);
    await click(page, [300, 100]);
    const labels = await page.evaluate(() => window.__textCalls.filter((c) => c.kind === "fill").map((c) => c.text));
    expect(labels.slice(0, 3)).toEqual(["1", "2", "3"]);
    expect(labels.at(-1)).toBe("3");
    expect(near(await pixel(page, 300 + 10, 100), [240, 79, 36, 255])).toBe(true);

    // A new base image holds the numbers in its pixels: numbering starts again at 1.
    await page.click('[data-name="cutout"]');
    await page.waitForFunction(() => document.querySelector<HTMLCanvasElement>(".annotator-canvas")!.getContext("2d")!.getImageData(0, 0, 1, 1).data[3] === 0);
    await choose(page, "number");
    await click(page, [100, 220]);
    expect(await page.evaluate(() => window.__textCalls.at(-1)!.text)).toBe("1");
    await page.context().close();
  });

  it("a short drag keeps nothing, a click with stamp always adds one, a blank text keeps the entry open, Escape drops it", async () => {
    const { page } = await annotatorWith(400, 300, "#ffffff");
    const before = await pixels(page, 0, 0, 400, 300);
    for (const tool of ["rectangle", "arrow", "redact", "crop"]) {
      await choose(page, tool);
      await drag(page, [100, 100], [102, 102]);
    }
    expect(await pixels(page, 0, 0, 400, 300)).toEqual(before);
    expect(await page.locator('[data-name="apply-crop"]').count()).toBe(0);
    expect(await page.locator('[data-name="undo"]').isDisabled()).toBe(true);

    await choose(page, "text");
    await click(page, [50, 50]);
    await page.fill(".annotator-text-entry input", "   ");
    await page.keyboard.press("Enter");
    expect(await page.locator(".annotator-text-entry").count()).toBe(1);
    // Another tool leaves the entry open; a new click with the text tool moves it and empties it.
    await page.fill(".annotator-text-entry input", "moved");
    await choose(page, "arrow");
    expect(await page.inputValue(".annotator-text-entry input")).toBe("moved");
    await choose(page, "text");
    await click(page, [80, 80]);
    expect(await page.inputValue(".annotator-text-entry input")).toBe("");
    expect(await page.evaluate(() => document.activeElement?.matches(".annotator-text-entry input"))).toBe(true);
    await page.fill(".annotator-text-entry input", "dropped");
    await page.keyboard.press("Escape");
    expect(await page.locator(".annotator-text-entry").count()).toBe(0);
    expect(await pixels(page, 0, 0, 400, 300)).toEqual(before);

    // The stamp kind chosen shows its colour; tool and kind stay for the next image.
    await choose(page, "stamp");
    await choose(page, "stamp-star");
    await click(page, [200, 150]);
    expect(near(await pixel(page, 200 + 14, 150), [245, 166, 35, 255])).toBe(true);
    await page.evaluate(() => window.__KELTO_STAGE__!.open("/home/kelto/Pictures/next.png"));
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("read_image_data").some((c) => c.args.path === "/home/kelto/Pictures/next.png"));
    await waitForSize(page, 400, 300);
    await settle(page);
    expect(await page.locator('[data-name="undo"]').isDisabled()).toBe(true);
    expect(await page.locator('[data-name="stamp"]').getAttribute("data-active")).toBe("true");
    expect(await page.locator('[data-name="stamp-star"]').getAttribute("data-active")).toBe("true");
    await page.context().close();
  });
});

describe("the pixel marks", () => {
  // A 240 × 160 image in stripes of four colours, so that any smoothing shows.
  const stripes = (): Fill[] =>
    Array.from({ length: 24 }, (_, i) => ({ x: i * 10, y: 0, w: 10, h: 160, colour: ["#1060e0", "#f0e040", "#20a040", "#e02070"][i % 4] }));

  it("redact is opaque", async () => {
    const { page } = await annotatorWith(240, 160, "#000", stripes());
    await choose(page, "redact");
    await drag(page, [20, 20], [120, 80]);
    const inside = await pixels(page, 22, 22, 96, 56);
    expect(countWhere(inside, (rgba) => rgba.join() !== "17,17,17,255")).toBe(0);
    await page.context().close();
  });

  it.each([["blur"], ["pixelate"]])("%s changes only its region", async (tool) => {
    const { page } = await annotatorWith(240, 160, "#000", stripes());
    const before = await pixels(page, 0, 0, 240, 160);
    await choose(page, tool);
    await drag(page, [60, 40], [180, 112]);
    const after = await pixels(page, 0, 0, 240, 160);
    let changedInside = 0;
    let changedOutside = 0;
    for (let y = 0; y < 160; y++) {
      for (let x = 0; x < 240; x++) {
        const at = (y * 240 + x) * 4;
        const changed = [0, 1, 2, 3].some((c) => before[at + c] !== after[at + c]);
        if (x >= 60 && x < 180 && y >= 40 && y < 112) changedInside += Number(changed);
        else changedOutside += Number(changed);
      }
    }
    expect(changedOutside).toBe(0);
    expect(changedInside).toBeGreaterThan(120 * 72 * 0.25);
    if (tool === "pixelate") {
      // Blocks of 12 × 12: the pixels of one block are alike.
      const block = await pixels(page, 61, 41, 10, 10);
      expect(countWhere(block, (rgba) => !near(rgba, block.slice(0, 4) as Rgba, 1))).toBe(0);
    }
    await page.context().close();
  });

  it("a blur or pixelate drag that is purely horizontal draws nothing", async () => {
    const { page } = await annotatorWith(240, 160, "#000", stripes());
    const before = await pixels(page, 0, 0, 240, 160);
    await choose(page, "blur");
    await drag(page, [20, 50], [200, 50]);
    await choose(page, "pixelate");
    await drag(page, [30, 20], [30, 140]);
    expect(await pixels(page, 0, 0, 240, 160)).toEqual(before);
    expect(await page.locator('[data-name="undo"]').isDisabled()).toBe(false);
    await page.context().close();
  });
});

describe("crop, background and cut-out", () => {
  it("a crop dragged partly outside is clamped; below 4 pixels it stays pending", async () => {
    const { page } = await annotatorWith(200, 100, "#ffffff");
    await choose(page, "crop");
    await drag(page, [197, 10], [260, 50]);
    expect(await page.locator('[data-name="apply-crop"]').count()).toBe(1);
    // Outside the pending crop the image is shaded.
    expect(near(await pixel(page, 20, 80), [147, 144, 143, 255], 4)).toBe(true);
    await page.click('[data-name="apply-crop"]');
    await settle(page);
    expect(await page.evaluate(() => document.querySelector<HTMLCanvasElement>(".annotator-canvas")!.width)).toBe(200);
    expect(await page.locator('[data-name="apply-crop"]').count()).toBe(1);
    expect(await page.locator('[data-name="undo"]').isDisabled()).toBe(true);

    // A drag may leave the canvas; it is clamped to 60..150 × 0..40.
    await drag(page, [60, 40], [150, -30]);
    await page.click('[data-name="apply-crop"]');
    await waitForSize(page, 90, 40);
    expect(await page.locator('[data-name="apply-crop"]').count()).toBe(0);
    await page.context().close();
  });

  it("Apply crop burns the marks in; Undo brings back the uncropped image with its marks", async () => {
    const { page } = await annotatorWith(200, 100, "#ffffff");
    await choose(page, "redact");
    await drag(page, [10, 10], [60, 60]);
    await choose(page, "crop");
    await drag(page, [120, 99], [-5, -5]);
    await page.click('[data-name="apply-crop"]');
    await waitForSize(page, 120, 99);
    expect(await pixel(page, 30, 30)).toEqual([17, 17, 17, 255]);
    await page.click('[data-name="undo"]');
    await waitForSize(page, 200, 100);
    expect(await pixel(page, 30, 30)).toEqual([17, 17, 17, 255]);
    // The mark came back as a mark: one more undo removes it.
    await page.click('[data-name="undo"]');
    await settle(page);
    expect(await pixel(page, 30, 30)).toEqual([255, 255, 255, 255]);
    expect(await page.locator('[data-name="undo"]').isDisabled()).toBe(true);
    await page.context().close();
  });

  it.each([
    [1000, 500, 1140, 640, 70],
    [200, 100, 248, 148, 24],
  ])("Add BG on %i × %i gives %i × %i", async (width, height, framedWidth, framedHeight, margin) => {
    const { page } = await annotatorWith(width, height, "#2040a0");
    await choose(page, "number");
    await click(page, [width / 2, height / 2]);
    await page.click('[data-name="add-background"]');
    await waitForSize(page, framedWidth, framedHeight);
    // The gradient's first stop at the top-left corner, the image inside the margin, the number burnt in.
    expect(near(await pixel(page, 0, 0), [255, 180, 95, 255], 6)).toBe(true);
    expect(await pixel(page, margin + 40, margin + 4)).toEqual([32, 64, 160, 255]);
    // The image's corner is rounded away: the gradient shows there.
    expect((await pixel(page, margin, margin))[2]).toBeLessThan(150);
    expect(near(await pixel(page, margin + width / 2, margin + height / 2), [255, 253, 249, 255], 40) || near(await pixel(page, margin + width / 2 - 6, margin + height / 2), [240, 79, 36, 255], 40)).toBe(true);
    expect(await page.locator('[data-name="undo"]').isDisabled()).toBe(false);
    await page.context().close();
  });

  it("Cutout clears every pixel within 42 of the corners' colour, inside the subject too", async () => {
    const { page } = await annotatorWith(120, 80, "#ffffff", [
      { x: 30, y: 20, w: 60, h: 40, colour: "#c02020" },
      { x: 40, y: 30, w: 10, h: 10, colour: "rgb(231, 231, 231)" }, // 41.6 away: cleared
      { x: 60, y: 30, w: 10, h: 10, colour: "rgb(225, 225, 225)" }, // 52 away: kept
    ]);
    await page.click('[data-name="cutout"]');
    await page.waitForFunction(() => window.__KELTO_MOCK__ && document.querySelector<HTMLCanvasElement>(".annotator-canvas")!.getContext("2d")!.getImageData(0, 0, 1, 1).data[3] === 0);
    expect((await pixel(page, 5, 5))[3]).toBe(0);
    expect((await pixel(page, 45, 35))[3]).toBe(0);
    expect(await pixel(page, 65, 35)).toEqual([225, 225, 225, 255]);
    expect(await pixel(page, 35, 25)).toEqual([192, 32, 32, 255]);
    expect(await page.evaluate(() => document.querySelector<HTMLCanvasElement>(".annotator-canvas")!.width)).toBe(120);
    await page.context().close();
  });
});

describe("saving", () => {
  async function decodedSize(page: Page, dataUrl: string) {
    return page.evaluate(async (src) => {
      const image = new Image();
      image.src = src;
      await image.decode();
      return [image.naturalWidth, image.naturalHeight];
    }, dataUrl);
  }

  it("Save copy with a pending crop saves the uncropped image with the suffix \" (annotated)\" and shows the copy", async () => {
    const { page, errors } = await annotatorWith(200, 100, "#ffffff");
    await choose(page, "redact");
    await drag(page, [10, 10], [50, 50]);
    await choose(page, "crop");
    await drag(page, [20, 20], [120, 80]);
    await page.click('[data-name="save"]');
    await page.waitForFunction(() => window.__KELTO_STAGE__!.path().endsWith(" (annotated).png"));
    const calls = await page.evaluate(() => window.__KELTO_MOCK__.callsOf("save_image_data").map((c) => c.args));
    expect(calls).toHaveLength(1);
    expect(calls[0]).toMatchObject({ source: SOURCE, suffix: " (annotated)" });
    const dataUrl = calls[0].dataUrl as string;
    expect(dataUrl.startsWith("data:image/png;base64,")).toBe(true);
    expect(await decodedSize(page, dataUrl)).toEqual([200, 100]);
    // The copy is the image now: a fresh start without marks or undo.
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("read_image_data").length >= 3);
    await waitForSize(page, 200, 100);
    expect(await page.locator('[data-name="undo"]').isDisabled()).toBe(true);
    expect(await page.locator('[data-name="apply-crop"]').count()).toBe(0);
    expect(await page.evaluate(() => window.__KELTO_MOCK__.callsOf("plugin:clipboard-manager|write_image").length)).toBe(0);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("two quick Save clicks send one save_image_data", async () => {
    const { page } = await annotatorWith(200, 100, "#ffffff");
    await page.evaluate(() => {
      const button = document.querySelector<HTMLButtonElement>('[data-name="save"]')!;
      button.click();
      button.click();
    });
    await page.waitForFunction(() => window.__KELTO_STAGE__!.path().endsWith(" (annotated).png"));
    await page.click('[data-name="save"]');
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("save_image_data").length === 2);
    await new Promise((resolve) => setTimeout(resolve, 200));
    expect(await page.evaluate(() => window.__KELTO_MOCK__.callsOf("save_image_data").length)).toBe(2);
    await page.context().close();
  });

  it("Copy saves a file and puts it on the clipboard", async () => {
    const { page } = await annotatorWith(200, 100, "#ffffff");
    await page.click('[data-name="copy"]');
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("plugin:clipboard-manager|write_image").length === 1);
    const [saved] = await page.evaluate(() => window.__KELTO_MOCK__.callsOf("save_image_data").map((c) => c.args));
    const [copied] = await page.evaluate(() => window.__KELTO_MOCK__.callsOf("plugin:clipboard-manager|write_image").map((c) => c.args));
    expect(saved.source).toBe(SOURCE);
    expect(copied).toEqual({ path: "/home/kelto/Pictures/shot (annotated).png" });
    await page.context().close();
  });

  it("a failed save shows its text and keeps the marks", async () => {
    const { page } = await annotatorWith(200, 100, "#ffffff");
    await page.evaluate(() => window.__KELTO_MOCK__.fail("save_image_data", "errWriteDenied"));
    await choose(page, "redact");
    await drag(page, [10, 10], [50, 50]);
    await page.click('[data-name="save"]');
    await page.waitForSelector(".annotator-error");
    expect(await page.textContent(".annotator-error")).toBe(en.errWriteDenied);
    expect(await pixel(page, 20, 20)).toEqual([17, 17, 17, 255]);
    expect(await page.locator('[data-name="undo"]').isDisabled()).toBe(false);
    await page.context().close();
  });

  it("an image that cannot be read or decoded shows why", async () => {
    const context = await mockedContext(suite.browser, { failures: { read_image_data: "errImageTooLarge" } });
    const { page } = await openPage(context, `${suite.origin}/index.html?view=gallery&part=annotator`);
    await page.waitForSelector(".annotator-error");
    const tooLarge = await page.textContent(".annotator-error");
    await page.evaluate(() => {
      window.__KELTO_MOCK__.succeed("read_image_data");
      window.__KELTO_MOCK__.reply("read_image_data", "data:image/heic;base64,AAAA");
      window.__KELTO_STAGE__!.open("/home/kelto/Pictures/photo.heic");
    });
    await page.waitForFunction((before) => document.querySelector(".annotator-error")?.textContent !== before, tooLarge);
    expect(tooLarge).toBe(en.errImageTooLarge);
    expect(await page.textContent(".annotator-error")).toBe(en.pinLoadFailed);
    await context.close();
  });
});

describe("another image", () => {
  it("drops what an earlier image's load brings, and keeps the tool and stamp kind for the next image", async () => {
    const context = await mockedContext(suite.browser);
    const { page, errors } = await openPage(context, `${suite.origin}/index.html?view=gallery&part=annotator`);
    await waitForSize(page, 1, 1);
    await choose(page, "stamp");
    await page.click('.annotator-toolbar [data-name="stamp-star"]');
    await page.evaluate(() => window.__KELTO_MOCK__.hold("read_image_data"));
    // The first load fails once released; the second, begun after it, must win all the same.
    for (const path of ["/home/kelto/Documents/notes.txt", "/home/kelto/Pictures/next.png"]) {
      await page.evaluate((next) => window.__KELTO_STAGE__!.open(next), path);
      await page.waitForFunction((next) => window.__KELTO_MOCK__.callsOf("read_image_data").some((call) => call.args.path === next), path);
    }
    await page.evaluate(() => window.__KELTO_MOCK__.release("read_image_data"));
    await waitForSize(page, 1, 1);
    await settle(page);
    expect(await page.locator(".annotator-error").count()).toBe(0);
    const active = await page.$$eval(".annotator-toolbar [data-active=true]", (els) => els.map((el) => el.getAttribute("data-name")));
    expect(active).toEqual(["stamp", "stamp-star"]);
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe("outside the shell", () => {
  it("marks up the sample picture", async () => {
    const context = await suite.browser.newContext();
    const { page, errors } = await openPage(context, `${suite.origin}/index.html?view=gallery&part=annotator`);
    await waitForSize(page, 512, 512);
    await choose(page, "redact");
    await drag(page, [100, 100], [200, 160]);
    expect(await pixel(page, 150, 130)).toEqual([17, 17, 17, 255]);
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe("the annotator on screen", () => {
  /** A made-up screenshot: a window with a title bar, some lines of "text" and a picture. */
  const screenshot: Fill[] = [
    { x: 0, y: 0, w: 1200, h: 56, colour: "#e9e3dc" },
    { x: 40, y: 100, w: 520, h: 620, colour: "#ffffff" },
    ...Array.from({ length: 14 }, (_, i) => ({ x: 70, y: 130 + i * 38, w: 300 + ((i * 97) % 160), h: 14, colour: "#8a7f78" })),
    { x: 620, y: 100, w: 540, h: 360, colour: "#3a6ea5" },
    { x: 660, y: 300, w: 180, h: 120, colour: "#f2c14e" },
    { x: 880, y: 220, w: 240, h: 200, colour: "#4f9d69" },
    { x: 620, y: 500, w: 540, h: 220, colour: "#ffffff" },
    ...Array.from({ length: 5 }, (_, i) => ({ x: 650, y: 530 + i * 36, w: 420, h: 12, colour: "#b9aea6" })),
  ];

  it("shows one mark of each kind, saved as screenshots for review", async () => {
    const { page, errors } = await annotatorWith(1200, 760, "#f6f1ea", screenshot, { width: 1720, height: 960 });
    const make: Array<[string, [number, number], [number, number]?]> = [
      ["rectangle", [60, 120], [420, 200]],
      ["arrow", [500, 330], [400, 240]],
      ["highlight", [60, 280], [460, 310]],
      ["redact", [60, 390], [380, 420]],
      ["pixelate", [700, 280], [960, 440]],
      ["blur", [640, 520], [1100, 600]],
      ["number", [600, 120]],
      ["number", [600, 500]],
      ["text", [660, 640]],
    ];
    for (const [tool, from, to] of make) {
      await choose(page, tool);
      if (to) await drag(page, from, to);
      else await click(page, from);
    }
    await page.fill(".annotator-text-entry input", "Looks good");
    await page.keyboard.press("Enter");
    await choose(page, "stamp");
    for (const [kind, x] of [["check", 700], ["cross", 800], ["star", 900]] as const) {
      await choose(page, `stamp-${kind}`);
      await click(page, [x, 160]);
    }
    await choose(page, "crop");
    await drag(page, [20, 80], [1180, 740]);
    await settle(page);
    await mkdir(outputDir, { recursive: true });
    await page.screenshot({ path: `${outputDir}annotator.png`, animations: "disabled" });
    await page.setViewportSize({ width: 1120, height: 780 });
    await settle(page);
    await page.screenshot({ path: `${outputDir}annotator-narrow.png`, animations: "disabled" });
    // In the editor's default width the texts stay for assistive technology only.
    const narrow = await page.evaluate(() => {
      const button = document.querySelector<HTMLElement>('.annotator-toolbar [data-name="rectangle"]')!;
      const box = button.getBoundingClientRect();
      return { width: box.width, height: box.height, name: button.textContent };
    });
    expect(narrow).toEqual({ width: 32, height: 32, name: "Rectangle" });
    // The canvas keeps the image's aspect ratio at any display size.
    const stage = await page.evaluate(() => {
      const box = document.querySelector(".annotator-canvas")!.getBoundingClientRect();
      return { ratio: box.width / box.height, height: box.height };
    });
    expect(stage.ratio).toBeCloseTo(1200 / 760, 2);
    expect(stage.height).toBeLessThanOrEqual(780 - 190 + 0.5);
    expect(errors).toEqual([]);
    console.log(`annotator screenshots: ${outputDir}annotator.png, ${outputDir}annotator-narrow.png`);
    await page.context().close();
  });
});
