#!/usr/bin/env node
// Times the annotator's redraw while a shape is dragged over a 3840 × 2160 image, in headless
// chromium with the page's gallery build: the cost of each pointer move (the overlay's drawing,
// flushed), beside a full repaint of the whole canvas per move for comparison, and the frame
// intervals while real pointer moves drag a rectangle. Goal: under 16 ms per frame.
// Usage: node bench/annotator-redraw.mjs [MOVES]   (needs ui/node_modules: npm ci in ui/)
import { createServer } from "node:http";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { extname, join } from "node:path";
import { fileURLToPath } from "node:url";

const ui = fileURLToPath(new URL("../ui/", import.meta.url));
const require = createRequire(join(ui, "package.json"));
const { build } = await import(require.resolve("vite"));
const { chromium } = require("playwright-core");
const moves = Number(process.argv[2] ?? 120);

const out = await mkdtemp(join(tmpdir(), "kelto-bench-annotator-"));
await build({ root: ui, logLevel: "warn", mode: "gallery", build: { outDir: out, emptyOutDir: true } });
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".png": "image/png" };
const server = createServer(async (request, response) => {
  const path = new URL(request.url ?? "/", "http://x").pathname;
  let file = join(out, path.includes("..") ? "index.html" : path);
  const body = await readFile(file).catch(() => readFile((file = join(out, "index.html"))));
  response.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" });
  response.end(body);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const browser = await chromium.launch({
  executablePath: process.env.KELTO_CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  chromiumSandbox: process.getuid?.() !== 0,
  args: ["--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
const mock = await readFile(join(ui, "tests/browser/mockBackend.js"), "utf8");

try {
  const context = await browser.newContext({ viewport: { width: 1400, height: 940 } });
  await context.addInitScript(mock);
  const page = await context.newPage();
  await page.goto(`${origin}/index.html?view=gallery&part=annotator`);
  await page.waitForFunction(() => window.__KELTO_STAGE__?.renderer !== undefined);

  // A busy 4K "screenshot", so that blur and pixelate have something to work on.
  await page.evaluate(async () => {
    const canvas = document.createElement("canvas");
    canvas.width = 3840;
    canvas.height = 2160;
    const context = canvas.getContext("2d");
    for (let y = 0; y < 2160; y += 40) {
      for (let x = 0; x < 3840; x += 40) {
        context.fillStyle = `hsl(${(x * 7 + y * 3) % 360} 60% ${40 + ((x + y) % 50)}%)`;
        context.fillRect(x, y, 40, 40);
      }
    }
    const image = new Image();
    image.src = canvas.toDataURL("image/png");
    await image.decode();
    window.__benchImage = image;
  });

  const perMove = await page.evaluate((moves) => {
    const { AnnotatorScene, paintAnnotatorCanvas } = window.__KELTO_STAGE__.renderer;
    const image = window.__benchImage;
    const visible = document.createElement("canvas");
    const overlay = document.createElement("canvas");
    const scene = new AnnotatorScene(visible, overlay);
    const marks = Array.from({ length: 12 }, (_, i) => ({ tool: "rectangle", x1: 100 + i * 250, y1: 1800, x2: 300 + i * 250, y2: 2000, version: 1 }));
    scene.setBase(image, 3840, 2160, marks, null);
    const flush = (canvas) => canvas.getContext("2d").getImageData(0, 0, 1, 1);
    const stats = (times) => {
      const sorted = [...times].sort((a, b) => a - b);
      const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
      return { median: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1] };
    };
    const drag = (tool, step) => {
      const times = [];
      for (let i = 1; i <= moves; i++) {
        const live = { tool, x1: 200, y1: 150, x2: 200 + i * step[0], y2: 150 + i * step[1], version: i };
        const start = performance.now();
        step.draw(live);
        times.push(performance.now() - start);
      }
      return stats(times);
    };
    const results = {};
    const grow = [3200 / moves, 1500 / moves];
    for (const tool of ["rectangle", "arrow", "blur", "pixelate"]) {
      const layered = Object.assign([...grow], { draw: (live) => (scene.setLive(live), flush(overlay)) });
      const full = Object.assign([...grow], { draw: (live) => (paintAnnotatorCanvas(visible, image, marks, null, live), flush(visible)) });
      results[tool] = { layered: drag(tool, layered), fullRepaint: drag(tool, full) };
      scene.setLive(null);
    }
    return results;
  }, moves);

  // Real pointer moves over the Annotator: the intervals between the frames that follow them.
  await page.evaluate(async () => {
    const canvas = document.createElement("canvas");
    canvas.width = 3840;
    canvas.height = 2160;
    canvas.getContext("2d").drawImage(window.__benchImage, 0, 0);
    window.__KELTO_MOCK__.reply("read_image_data", canvas.toDataURL("image/png"));
    window.__KELTO_STAGE__.open("/home/kelto/Pictures/4k.png");
  });
  await page.waitForFunction(() => document.querySelector(".annotator-canvas")?.width === 3840);
  const box = await page.locator(".annotator-overlay").boundingBox();
  await page.evaluate(() => {
    window.__frames = [];
    const tick = (t) => {
      window.__frames.push(t);
      if (window.__frames.length < 100000) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  await page.mouse.move(box.x + 20, box.y + 20);
  await page.mouse.down();
  for (let i = 1; i <= moves; i++) {
    await page.mouse.move(box.x + 20 + (i / moves) * (box.width - 60), box.y + 20 + (i / moves) * (box.height - 60));
  }
  await page.mouse.up();
  const frames = await page.evaluate(() => window.__frames);
  const intervals = frames.slice(1).map((t, i) => t - frames[i]).sort((a, b) => a - b);
  const interval = (q) => intervals[Math.min(intervals.length - 1, Math.floor(q * intervals.length))];

  const ms = (value) => `${value.toFixed(2)} ms`;
  console.log(`Annotator redraw per pointer move over 3840 × 2160, ${moves} moves (headless chromium, software canvas)\n`);
  console.log("| mark | layered median | layered p95 | full repaint median | full repaint p95 |");
  console.log("|---|---|---|---|---|");
  for (const [tool, { layered, fullRepaint }] of Object.entries(perMove)) {
    console.log(`| ${tool} | ${ms(layered.median)} | ${ms(layered.p95)} | ${ms(fullRepaint.median)} | ${ms(fullRepaint.p95)} |`);
  }
  console.log(`\nFrames while dragging a rectangle with real pointer moves: median interval ${ms(interval(0.5))}, p95 ${ms(interval(0.95))}, ${frames.length} frames`);
} finally {
  await browser.close();
  server.close();
  await rm(out, { recursive: true, force: true });
}
