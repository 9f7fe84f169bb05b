// OCR of one A4 page at 300 dpi by the page's own engine (ui/src/ocr/ocrEngine.ts, in the gallery
// build) in WebKitGTK and in chromium, against Debian's `tesseract` command with the same models
// (the best_int traineddata the page copies), the same engine mode (LSTM only) and the page
// segmentation mode the page's engine keeps; the texts are compared too. The runs are interleaved,
// round by round, in a rotating order; each browser round loads a fresh page, so each round also
// times the engine's start-up: from asking for the engine to a ready one, and the first
// recognition less the steady one.
// Run by bench/ocr-page, which gives it a display and a network namespace with loopback only.
import { spawn, spawnSync } from "node:child_process";
import { createReadStream } from "node:fs";
import { mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { loadavg, tmpdir } from "node:os";
import { dirname, extname, join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { gunzipSync } from "node:zlib";
import { chromium } from "playwright-core";
import { build } from "vite";

const ui = fileURLToPath(new URL("../", import.meta.url));
const require = createRequire(join(ui, "package.json"));
const rounds = Number(process.env.ROUNDS ?? 5);
const chromiumPath = process.env.KELTO_CHROMIUM ?? "/usr/bin/chromium";
// The models the page loads, in the order it loads them (createWorker in ocrEngine.ts).
const languages = ["eng", "chi_sim"];

const dir = await mkdtemp(join(tmpdir(), "kelto-ocr-bench-"));
const run = (command, args, options = {}) => {
  const done = spawnSync(command, args, { encoding: "utf8", ...options });
  if (done.status !== 0) throw new Error(`${command} failed: ${done.stderr || done.error}`);
  return done.stdout;
};

// The page image: real English prose set densely on A4 by wkhtmltopdf, page 1 at 300 dpi.
const paragraphs = (await readFile("/usr/share/common-licenses/GPL-3", "utf8"))
  .split(/\n\s*\n/)
  .map((p) => p.replace(/\s+/g, " ").trim().replace(/&/g, "&amp;").replace(/</g, "&lt;"))
  .filter(Boolean);
await writeFile(
  join(dir, "page.html"),
  `<!doctype html><meta charset="utf-8"><style>body { font: 10.5pt/1.3 "DejaVu Serif", serif; text-align: justify }</style>` +
    paragraphs.map((p) => `<p>${p}</p>`).join("\n"),
);
run("wkhtmltopdf", ["-q", "--page-size", "A4", "-T", "20mm", "-B", "20mm", "-L", "20mm", "-R", "20mm", join(dir, "page.html"), join(dir, "page.pdf")], {
  env: { ...process.env, QT_QPA_PLATFORM: "offscreen" },
});
run("pdftoppm", ["-r", "300", "-f", "1", "-l", "1", "-singlefile", "-png", "-scale-to-x", "2480", "-scale-to-y", "3508", join(dir, "page.pdf"), join(dir, "page")]);
const blank = join(dir, "blank.png");
run("convert", ["-size", "64x64", "xc:white", "-units", "PixelsPerInch", "-density", "300", blank]);

// The same traineddata files for the command, unpacked into a folder of their own.
const tessdata = join(dir, "tessdata");
await mkdir(tessdata);
for (const lang of languages) {
  const packed = join(dirname(require.resolve(`@tesseract.js-data/${lang}/package.json`)), "4.0.0_best_int", `${lang}.traineddata.gz`);
  await writeFile(join(tessdata, `${lang}.traineddata`), gunzipSync(await readFile(packed)));
}

const site = join(dir, "site");
await build({ root: ui, logLevel: "error", mode: "gallery", build: { outDir: site, emptyOutDir: true } });
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".png": "image/png" };
// Which core each browser's engine fetched, told apart by user agent.
const cores = {};
const server = createServer((request, response) => {
  const path = new URL(request.url, "http://x").pathname;
  const file = path === "/page.png" ? join(dir, "page.png") : join(site, path === "/" || !extname(path) ? "index.html" : path);
  if (path.includes("..")) return response.writeHead(404).end();
  const core = /\/tesseract\/core\/(.+)\.wasm\.js$/.exec(path)?.[1];
  if (core) cores[/Chrome\//.test(request.headers["user-agent"] ?? "") ? "chromium" : "webkitgtk"] = core;
  // No HTTP cache: a fresh page loads the engine as a fresh window of the program does.
  response.setHeader("cache-control", "no-store");
  response.setHeader("content-type", types[extname(file)] ?? "application/octet-stream");
  createReadStream(file)
    .on("error", () => response.writeHead(404).end())
    .pipe(response);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const origin = `http://127.0.0.1:${server.address().port}`;
const pageAddress = `${origin}/index.html?view=gallery&part=ocr`;
const imageAddress = `${origin}/page.png`;
const mockPath = join(ui, "tests/browser/mockBackend.js");

// One fresh engine: its start-up, a first and a second recognition of the page image.
const firstAndSteady = `
  const ocr = window.__KELTO_OCR__;
  const start = performance.now();
  await ocr.getOcrWorker();
  const ready = performance.now() - start;
  const first = await ocr.recognizeImage(IMAGE);
  const firstDone = performance.now() - start;
  const again = performance.now();
  const second = await ocr.recognizeImage(IMAGE);
  return { ready, first: firstDone, steady: performance.now() - again, text: second.text, same: first.text === second.text };
`.replaceAll("IMAGE", JSON.stringify(imageAddress));
const waitForEngine = `
  while (!window.__KELTO_OCR__) await new Promise((resolve) => setTimeout(resolve, 20));
  return true;
`;

const browser = await chromium.launch({
  executablePath: chromiumPath,
  headless: true,
  chromiumSandbox: process.getuid?.() !== 0,
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
const mock = await readFile(mockPath, "utf8");
const foreign = [];
let chromiumContext = null;
const chromiumPage = {
  async fresh() {
    await chromiumContext?.close();
    chromiumContext = await browser.newContext({ viewport: { width: 800, height: 600 } });
    await chromiumContext.addInitScript(mock);
    await chromiumContext.route("**/*", (route) => {
      const url = route.request().url();
      if (url.startsWith(origin) || url.startsWith("data:") || url.startsWith("blob:")) return route.continue();
      foreign.push(url);
      return route.abort();
    });
    this.page = await chromiumContext.newPage();
    await this.page.goto(pageAddress);
    await this.script(waitForEngine);
  },
  script(body) {
    return this.page.evaluate(`(async () => { ${body} })()`);
  },
};

// The WebKitGTK view, a child process spoken to in JSON lines.
const webkit = spawn("/usr/bin/python3", [join(ui, "../bench/ocr_webkit.py"), origin, mockPath], { stdio: ["pipe", "pipe", "inherit"] });
const waiting = new Map();
let nextId = 0;
let webkitReady;
let webkitFailed;
const webkitStarted = new Promise((resolve, reject) => ((webkitReady = resolve), (webkitFailed = reject)));
createInterface({ input: webkit.stdout }).on("line", (line) => {
  const message = JSON.parse(line);
  if (message.ready) return webkitReady();
  const { resolve, reject } = waiting.get(message.id);
  waiting.delete(message.id);
  if (message.error) reject(new Error(`WebKitGTK: ${message.error}`));
  else resolve(message.value);
});
webkit.on("exit", (code) => {
  webkitFailed(new Error(`the WebKitGTK view ended (${code})`));
  for (const { reject } of waiting.values()) reject(new Error(`the WebKitGTK view ended (${code})`));
});
const ask = (request) =>
  new Promise((resolve, reject) => {
    const id = nextId++;
    waiting.set(id, { resolve, reject });
    webkit.stdin.write(`${JSON.stringify({ id, ...request })}\n`);
  });
const webkitPage = {
  async fresh() {
    await ask({ load: pageAddress });
    await this.script(waitForEngine);
  },
  script: (body) => ask({ script: body }),
};

const tesseract = (image, psm, threads) => {
  const env = { ...process.env };
  if (threads) env.OMP_THREAD_LIMIT = String(threads);
  const start = performance.now();
  const text = run("tesseract", [image, "-", "--tessdata-dir", tessdata, "-l", languages.join("+"), "--oem", "1", "--psm", psm], { env });
  return { ms: performance.now() - start, text: text.trim() };
};

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
/** How one text compares with another: the same, the same words spaced otherwise, or the number
 * of words found in only one of them. */
const compare = (a, b) => {
  if (a === b) return "identical";
  const count = new Map();
  for (const w of a.split(/\s+/).filter(Boolean)) count.set(w, (count.get(w) ?? 0) + 1);
  for (const w of b.split(/\s+/).filter(Boolean)) count.set(w, (count.get(w) ?? 0) - 1);
  const differing = [...count.values()].reduce((sum, n) => sum + Math.abs(n), 0);
  return differing ? `${differing} words differ` : "same words, other line breaks";
};

try {
  await webkitStarted;
  // The page sets no segmentation mode, so its engine keeps the library's own (a single block of
  // text, 6), where the command's default is automatic (3); the texts below show which one matches.
  const psm = "6";
  const autoText = tesseract(join(dir, "page.png"), "3").text;

  const samples = { chromium: [], webkitgtk: [], command: [], commandOneThread: [], commandStart: [] };
  const texts = {};
  const steps = [
    ["command", () => tesseract(join(dir, "page.png"), psm)],
    ["chromium", async () => (await chromiumPage.fresh(), chromiumPage.script(firstAndSteady))],
    ["commandOneThread", () => tesseract(join(dir, "page.png"), psm, 1)],
    ["webkitgtk", async () => (await webkitPage.fresh(), webkitPage.script(firstAndSteady))],
    ["commandStart", () => tesseract(blank, psm)],
  ];
  for (let round = 0; round < rounds; round++) {
    // Each round starts one step further on, so that no runner always follows the same one.
    for (let i = 0; i < steps.length; i++) {
      const [name, step] = steps[(i + round) % steps.length];
      const result = await step();
      samples[name].push(result);
      if (result.text !== undefined) texts[name] = result.text;
    }
    process.stderr.write(`round ${round + 1}/${rounds} done\n`);
  }

  const ms = (value) => `${Math.round(value)} ms`;
  const command = median(samples.command.map((s) => s.ms));
  const oneThread = median(samples.commandOneThread.map((s) => s.ms));
  const words = texts.command.split(/\s+/).filter(Boolean).length;
  console.log(
    `OCR of one A4 page at 300 dpi (2480 × 3508, ${words} words of English prose), models ${languages.join("+")} best_int, ` +
      `LSTM only, page segmentation ${psm}; ${rounds} interleaved rounds, medians; ` +
      `load average ${loadavg()[0].toFixed(1)} at the end\n`,
  );
  console.log("| runner | recognition | ÷ tesseract | ÷ tesseract, one thread | engine ready | first − steady | core | text beside the command's |");
  console.log("|---|---|---|---|---|---|---|---|");
  console.log(`| tesseract command | ${ms(command)} | 1.00 | | ${ms(median(samples.commandStart.map((s) => s.ms)))} (64 × 64 blank) | | native | |`);
  console.log(`| tesseract, OMP_THREAD_LIMIT=1 | ${ms(oneThread)} | ${(oneThread / command).toFixed(2)} | 1.00 | | | native | ${compare(texts.commandOneThread, texts.command)} |`);
  for (const [name, label] of [["webkitgtk", "page in WebKitGTK"], ["chromium", "page in chromium"]]) {
    const steady = median(samples[name].map((s) => s.steady));
    const startUp = median(samples[name].map((s) => s.first - s.steady));
    const ready = median(samples[name].map((s) => s.ready));
    const stable = samples[name].every((s) => s.same) ? "" : " (first ≠ second)";
    console.log(
      `| ${label} | ${ms(steady)} | ${(steady / command).toFixed(2)} | ${(steady / oneThread).toFixed(2)} | ${ms(ready)} | ${ms(startUp)} | ${cores[name]} | ${compare(texts[name], texts.command)}${stable} |`,
    );
  }
  console.log(
    `\nBeside the command's text with automatic segmentation (--psm 3): page in chromium ${compare(texts.chromium, autoText)}, ` +
      `page in WebKitGTK ${compare(texts.webkitgtk, autoText)}`,
  );
  console.log(`\nRequests to other origins: ${foreign.length ? foreign.join(", ") : "none"} (chromium; WebKitGTK blocks them by a content filter)`);
} finally {
  webkit.stdin.end();
  await browser.close();
  server.close();
  await rm(dir, { recursive: true, force: true });
}
