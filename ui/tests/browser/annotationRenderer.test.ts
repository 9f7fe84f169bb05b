import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { mockedContext, openPage, usePageServer } from "./harness";

// The renderer on its own, in chromium's 2-D canvas: the gallery stage hands it to the page.

const suite = usePageServer(inject("galleryDir"));
let page: Page;

beforeAll(async () => {
  const context = await mockedContext(suite.browser);
  ({ page } = await openPage(context, `${suite.origin}/index.html?view=gallery&part=annotator`));
  await page.waitForFunction(() => window.__KELTO_STAGE__?.renderer !== undefined);
  // Helpers inside the page: a plain base image and the pixels of a canvas.
  await page.evaluate(() => {
    const helpers = {
      base(width: number, height: number, colour: string) {
        const canvas = document.createElement("canvas");
        canvas.width = width;
        canvas.height = height;
        const context = canvas.getContext("2d")!;
        context.fillStyle = colour;
        context.fillRect(0, 0, width, height);
        return canvas;
      },
      pixels(canvas: HTMLCanvasElement | OffscreenCanvas, x = 0, y = 0, w = canvas.width, h = canvas.height) {
        const context = canvas.getContext("2d") as CanvasRenderingContext2D;
        return Array.from(context.getImageData(x, y, w, h).data);
      },
    };
    Object.assign(window, { helpers });
  });
});

afterAll(async () => {
  await page?.context().close();
});

type Helpers = {
  base(width: number, height: number, colour: string): HTMLCanvasElement;
  pixels(canvas: HTMLCanvasElement | OffscreenCanvas, x?: number, y?: number, w?: number, h?: number): number[];
};
declare global {
  interface Window {
    helpers: Helpers;
  }
}

const mark = (kind: string, x1: number, y1: number, x2 = x1, y2 = y1, extra: Record<string, unknown> = {}) => ({ kind, x1, y1, x2, y2, version: 1, ...extra });

describe("the renderer", () => {
  it("blurs an arrow drawn before a blur; an arrow drawn after it stays sharp", async () => {
    const seen = await page.evaluate(
      ({ arrow, blur }) => {
        const { flattenAnnotations } = window.__KELTO_STAGE__!.renderer;
        const base = window.helpers.base(300, 200, "#ffffff");
        const before = flattenAnnotations(base, [arrow, blur] as never, 300, 200)!;
        const after = flattenAnnotations(base, [blur, arrow] as never, 300, 200)!;
        return {
          blurredOnShaft: window.helpers.pixels(before, 150, 100, 1, 1),
          sharpOnShaft: window.helpers.pixels(after, 150, 100, 1, 1),
          sharpBeside: window.helpers.pixels(after, 150, 106, 1, 1),
        };
      },
      { arrow: mark("arrow", 20, 100, 280, 100), blur: mark("blur", 0, 60, 300, 140) },
    );
    expect(seen.sharpOnShaft).toEqual([255, 90, 47, 255]);
    expect(seen.sharpBeside).toEqual([255, 255, 255, 255]);
    expect(seen.blurredOnShaft).not.toEqual([255, 90, 47, 255]);
  });

  it("draws a number without a number as 1, and a stamp without a kind as the green check", async () => {
    const same = await page.evaluate(
      (pairs) => {
        const { flattenAnnotations } = window.__KELTO_STAGE__!.renderer;
        const base = window.helpers.base(200, 200, "#203040");
        return pairs.map(([a, b]) =>
          JSON.stringify(window.helpers.pixels(flattenAnnotations(base, [a] as never, 200, 200)!)) ===
          JSON.stringify(window.helpers.pixels(flattenAnnotations(base, [b] as never, 200, 200)!)),
        );
      },
      [
        [mark("number", 100, 100), mark("number", 100, 100, 100, 100, { number: 1 })],
        [mark("stamp", 100, 100), mark("stamp", 100, 100, 100, 100, { stamp: "check" })],
        [mark("stamp", 100, 100), mark("stamp", 100, 100, 100, 100, { stamp: "cross" })],
      ],
    );
    expect(same).toEqual([true, true, false]);
  });

  it.each([
    ["check", [26, 162, 96, 255]],
    ["cross", [224, 52, 43, 255]],
    ["star", [245, 166, 35, 255]],
  ])("fills the %s stamp's disc in its colour", async (stamp, colour) => {
    // On a 400-wide canvas R is 18: 15 px right of the centre lies on the disc, off the glyph.
    const seen = await page.evaluate((stamp) => {
      const { flattenAnnotations } = window.__KELTO_STAGE__!.renderer;
      const canvas = flattenAnnotations(window.helpers.base(400, 100, "#000"), [{ kind: "stamp", x1: 50, y1: 50, x2: 50, y2: 50, stamp, version: 1 }] as never, 400, 100)!;
      return [window.helpers.pixels(canvas, 65, 50, 1, 1), window.helpers.pixels(canvas, 50 + 19, 50, 1, 1)];
    }, stamp);
    expect(seen).toEqual([colour, [0, 0, 0, 255]]);
  });

  it("lays a translucent highlight over the image", async () => {
    const seen = await page.evaluate((highlight) => {
      const { flattenAnnotations } = window.__KELTO_STAGE__!.renderer;
      const canvas = flattenAnnotations(window.helpers.base(100, 100, "#ffffff"), [highlight] as never, 100, 100)!;
      return window.helpers.pixels(canvas, 50, 50, 1, 1);
    }, mark("highlight", 10, 10, 90, 90));
    // 0.42 of rgb(255, 213, 59) over white.
    expect(seen[0]).toBe(255);
    expect(Math.abs(seen[1] - 237)).toBeLessThanOrEqual(1);
    expect(Math.abs(seen[2] - 173)).toBeLessThanOrEqual(1);
  });

  it("leaves the context's drawing state as it found it, whatever it draws", async () => {
    const changed = await page.evaluate((marks) => {
      const { drawAnnotation } = window.__KELTO_STAGE__!.renderer;
      const context = window.helpers.base(300, 200, "#777").getContext("2d")!;
      context.fillStyle = "#123456";
      context.strokeStyle = "#654321";
      context.lineWidth = 7;
      context.font = "11px serif";
      context.setLineDash([2, 2]);
      const state = () =>
        JSON.stringify([
          context.fillStyle, context.strokeStyle, context.lineWidth, context.lineCap, context.lineJoin, context.font,
          context.textAlign, context.textBaseline, context.filter, context.getLineDash(), context.imageSmoothingEnabled,
          context.getTransform().toString(),
        ]);
      const before = state();
      return marks.filter((m) => {
        drawAnnotation(context, m as never, 300);
        return state() !== before;
      });
    }, [
      mark("rectangle", 10, 10, 90, 90), mark("arrow", 10, 10, 90, 90), mark("highlight", 10, 10, 90, 90),
      mark("redact", 10, 10, 90, 90), mark("pixelate", 10, 10, 90, 90), mark("blur", 10, 10, 90, 90),
      mark("number", 50, 50, 50, 50, { number: 4 }), mark("stamp", 50, 50, 50, 50, { stamp: "star" }),
      mark("crop", 10, 10, 90, 90), mark("text", 20, 20, 20, 20, { text: "Hi" }),
    ]);
    expect(changed).toEqual([]);
  });
});

describe("the layered scene", () => {
  it("shows the pixels of a full repaint, drawing new marks onto the flattened layer alone", async () => {
    // (A blur being dragged shows a cheaper preview, so the live mark here is a pixelate.)
    const differences = await page.evaluate((marks) => {
      const { AnnotatorScene, paintAnnotatorCanvas, flattenAnnotations } = window.__KELTO_STAGE__!.renderer;
      const base = window.helpers.base(320, 200, "#2a6bb0");
      const context = base.getContext("2d")!;
      for (let x = 0; x < 320; x += 16) {
        context.fillStyle = x % 32 ? "#f4d35e" : "#ee964b";
        context.fillRect(x, 0, 8, 200);
      }
      const [crop, live, ...committed] = marks as never[];
      const visible = document.createElement("canvas");
      const overlay = document.createElement("canvas");
      const scene = new AnnotatorScene(visible, overlay);
      scene.setBase(base, 320, 200, [], null);
      for (let n = 1; n <= committed.length; n++) scene.setMarks(committed.slice(0, n));
      scene.setPendingCrop(crop);
      scene.setLive(committed[0]);
      scene.setLive(live);

      const shown = document.createElement("canvas");
      shown.width = 320;
      shown.height = 200;
      shown.getContext("2d")!.drawImage(visible, 0, 0);
      shown.getContext("2d")!.drawImage(overlay, 0, 0);
      const full = document.createElement("canvas");
      full.width = 320;
      full.height = 200;
      paintAnnotatorCanvas(full, base, committed, crop, live);

      const a = window.helpers.pixels(shown);
      const b = window.helpers.pixels(full);
      let worst = 0;
      for (let i = 0; i < a.length; i++) worst = Math.max(worst, Math.abs(a[i] - b[i]));

      // Undo of the last mark draws the layer again from the base.
      const shorter = committed.slice(0, -1);
      scene.setMarks(shorter);
      const flat = window.helpers.pixels(scene.flattened()!);
      const expected = window.helpers.pixels(flattenAnnotations(base, shorter, 320, 200)!);
      return { worst, undoSame: JSON.stringify(flat) === JSON.stringify(expected) };
    }, [
      mark("crop", 30, 20, 290, 180),
      mark("pixelate", 150, 30, 260, 160),
      mark("rectangle", 20, 20, 120, 90),
      mark("blur", 30, 40, 140, 120),
      mark("arrow", 40, 150, 200, 60),
      mark("pixelate", 100, 80, 220, 170),
      mark("number", 250, 50, 250, 50, { number: 2 }),
      mark("highlight", 10, 120, 300, 140),
    ]);
    // The overlay is composited once more than the full repaint draws: rounding at most.
    expect(differences.worst).toBeLessThanOrEqual(2);
    expect(differences.undoSame).toBe(true);
  });

  it("draws a blur being dragged inside its box only, and leaves the overlay clear when the drag ends", async () => {
    const seen = await page.evaluate((marks) => {
      const { AnnotatorScene } = window.__KELTO_STAGE__!.renderer;
      const visible = document.createElement("canvas");
      const overlay = document.createElement("canvas");
      const scene = new AnnotatorScene(visible, overlay);
      const base = window.helpers.base(300, 200, "#ffffff");
      base.getContext("2d")!.fillStyle = "#000";
      for (let x = 0; x < 300; x += 6) base.getContext("2d")!.fillRect(x, 0, 3, 200);
      scene.setBase(base, 300, 200, [], null);
      const painted = () => {
        const data = window.helpers.pixels(overlay);
        const inside: number[] = [];
        let outside = 0;
        for (let y = 0; y < 200; y++)
          for (let x = 0; x < 300; x++) {
            const alpha = data[(y * 300 + x) * 4 + 3];
            if (x >= 50 && x < 250 && y >= 40 && y < 160) inside.push(alpha);
            else outside += Number(alpha > 0);
          }
        return { outside, inside: inside.filter((a) => a > 0).length };
      };
      const [big, blur] = marks as never[];
      scene.setLive(big);
      scene.setLive(blur);
      const during = painted();
      scene.setLive(null);
      return { during, after: painted() };
    }, [mark("arrow", 10, 10, 290, 190), mark("blur", 50, 40, 250, 160)]);
    expect(seen.during.outside).toBe(0);
    expect(seen.during.inside).toBeGreaterThan(200 * 120 * 0.9);
    expect(seen.after).toEqual({ outside: 0, inside: 0 });
  });
});
