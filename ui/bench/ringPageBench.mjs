// The ring page's own share of a drop-and-convert, measured in chromium against the mock back
// end, which answers at once: from the native drop to the page sending perform_file_action
// (inspection, adoption of the files, the progress overlay painted), from the job's first
// progress event to the overlay showing it, and from the job's finish to hide_radial (850 ms by
// design). Run by bench/ring-page.
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { build } from "vite";

const ui = fileURLToPath(new URL("../", import.meta.url));
const runs = Number(process.env.RUNS ?? 20);
const chromiumPath = process.env.KELTO_CHROMIUM ?? "/usr/bin/chromium";

const dir = await mkdtemp(join(tmpdir(), "kelto-ring-bench-"));
await build({ root: ui, logLevel: "error", build: { outDir: dir, emptyOutDir: true } });
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml" };
const server = createServer(async (request, response) => {
  const path = new URL(request.url, "http://x").pathname;
  const file = join(dir, path === "/" || !extname(path) ? "index.html" : path);
  try {
    const body = await readFile(file);
    response.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" });
    response.end(body);
  } catch {
    response.writeHead(404);
    response.end();
  }
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const browser = await chromium.launch({
  executablePath: chromiumPath,
  headless: true,
  chromiumSandbox: process.getuid?.() !== 0,
  args: ["--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
const mock = await readFile(join(ui, "tests/browser/mockBackend.js"), "utf8");

// Command times by performance.now(), kept beside the mock's own record.
const probe = `(() => {
  const shell = window.__KELTO__;
  window.__BENCH__ = { sent: {}, shown: null };
  window.__KELTO__ = { invoke(command, args) {
    window.__BENCH__.sent[command] ??= performance.now();
    return shell.invoke(command, args);
  } };
})();`;

const samples = { drop: [], progress: [], hide: [] };
// One run first to warm the browser up, left out of the figures.
for (let run = -1; run < runs; run++) {
  const context = await browser.newContext({ viewport: { width: 760, height: 760 } });
  await context.addInitScript(mock);
  await context.addInitScript(probe);
  const page = await context.newPage();
  await page.goto(`${origin}/index.html?view=radial`);
  await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("get_radial_context").length > 0);
  await page.waitForTimeout(50);
  const result = await page.evaluate(async () => {
    const mock = window.__KELTO_MOCK__;
    const bench = window.__BENCH__;
    const png = "/home/kelto/photo.jpg";
    mock.radialGesture("formats");
    mock.emit("kelto://drag-enter", { paths: [png], position: { x: 380, y: 100 } }, "radial");
    await new Promise((resolve) => setTimeout(resolve, 100));
    mock.scriptNextJob({ progress: [[1, 1, false]], outcome: { outputs: ["/home/kelto/photo.png"], message: "outcomeSaved" }, stepMs: 200 });
    let progressAt = 0;
    new MutationObserver(() => {
      if (!progressAt && document.querySelector(".radial-progress-text")?.textContent?.startsWith("Converting")) {
        progressAt = performance.now();
      }
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
    const dropped = performance.now();
    mock.emit("kelto://drag-drop", { paths: [png], position: { x: 380, y: 100 } }, "radial");
    while (!bench.sent.hide_radial) await new Promise((resolve) => setTimeout(resolve, 5));
    const events = mock.events;
    const perf = (at) => at - Date.now() + performance.now();
    const progressEvent = events.find((e) => e.name === "app://file-action-progress");
    const finished = events.find((e) => e.name === "app://file-action-finished");
    return {
      drop: bench.sent.perform_file_action - dropped,
      progress: progressAt - perf(progressEvent.at),
      hide: bench.sent.hide_radial - perf(finished.at),
    };
  });
  if (run >= 0) for (const key of Object.keys(samples)) samples[key].push(result[key]);
  await context.close();
}
await browser.close();
server.close();
await rm(dir, { recursive: true, force: true });

const stat = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `median ${at(0.5).toFixed(1)} ms, p90 ${at(0.9).toFixed(1)} ms, max ${sorted.at(-1).toFixed(1)} ms`;
};
console.log(`ring page, ${runs} runs in chromium against the mock back end`);
console.log(`  native drop -> perform_file_action sent: ${stat(samples.drop)}`);
console.log(`  progress event -> shown in the centre:   ${stat(samples.progress)}`);
console.log(`  job finished -> hide_radial sent:        ${stat(samples.hide)} (850 ms by design)`);
