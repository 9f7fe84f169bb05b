import { mkdir } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { afterEach, beforeAll, describe, expect, inject, it } from "vitest";
import { mockedContext, openPage, usePageServer, type MockConfig } from "./harness";

const outputDir = fileURLToPath(new URL("../../test-output/", import.meta.url));
const product = usePageServer(inject("productDir"));
const gallery = usePageServer(inject("galleryDir"));
const size = { width: 1120, height: 780 };

let open: Page[] = [];
afterEach(async () => {
  for (const page of open) await page.context().close();
  open = [];
});

beforeAll(async () => {
  await mkdir(outputDir, { recursive: true });
});

async function editor(config: MockConfig) {
  const context = await mockedContext(product.browser, config, { viewport: size });
  const { page, errors } = await openPage(context, `${product.origin}/index.html?view=editor`);
  open.push(page);
  return { page, errors };
}

const calls = (page: Page, command: string) =>
  page.evaluate((c) => window.__KELTO_MOCK__.callsOf(c).map((call) => call.args), command);

describe("editor window", () => {
  it("shows only the loading surface before any file was opened", async () => {
    const { page, errors } = await editor({});
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("get_editor_session").length >= 1);
    await page.waitForTimeout(100);
    expect(await page.$(".editor-loading")).not.toBeNull();
    expect(await page.$(".editor-shell")).toBeNull();
    expect(errors).toEqual([]);
  });

  it("shows a text file's read failure by its sentence, and the preview of the next one", async () => {
    const big = "/home/kelto/Documents/huge.txt";
    const small = "/home/kelto/Documents/notes.md";
    const { page } = await editor({
      state: { editorSession: { path: big, kind: "text" } },
      files: { [small]: { text: "# Notes\nfirst line" } },
      failures: { read_text_file: "errTextTooLarge" },
    });
    await page.waitForSelector(".editor-file-fallback[role=alert]");
    expect(await page.textContent(".editor-file-fallback")).toContain("too large to preview in Kelto (limit: 8 MB)");
    await page.evaluate(() => window.__KELTO_MOCK__.succeed("read_text_file"));
    await page.evaluate((path) => window.__KELTO__!.invoke("open_in_editor", { path }), small);
    await page.waitForSelector(".editor-text-preview");
    expect(await page.textContent(".editor-text-preview")).toBe("# Notes\nfirst line");
    expect(await page.textContent(".editor-title")).toBe("notes.md");
    await page.screenshot({ path: `${outputDir}editor-text.png` });
  });

  it("offers Save As in the file's folder with one filter for its extension, then copies the file there", async () => {
    const path = "/home/kelto/Pictures/a.jpeg";
    const { page } = await editor({
      state: { editorSession: { path, kind: "image" } },
      files: { [path]: {} },
      saveResult: "/home/kelto/Desktop/b.jpeg",
    });
    await page.waitForSelector(".editor-save-as");
    await page.click(".editor-save-as");
    await page.waitForSelector(".editor-toast");
    expect(await calls(page, "plugin:dialog|save")).toEqual([
      { defaultPath: path, filters: [{ name: "JPEG", extensions: ["jpeg"] }] },
    ]);
    expect(await calls(page, "copy_file_to")).toEqual([{ source: path, destination: "/home/kelto/Desktop/b.jpeg" }]);
    expect(await page.textContent(".editor-toast")).toBe("Saved");
  });

  it.each([
    ["a video", "/home/kelto/Videos/clip.mp4", "video"],
    ["a PDF", "/home/kelto/Documents/paper.pdf", "file"],
  ])("copies the path of %s as text", async (_name, path, kind) => {
    const { page } = await editor({ state: { editorSession: { path, kind } }, files: { [path]: {} } });
    await page.waitForSelector(".editor-copy");
    if (kind === "file") await page.screenshot({ path: `${outputDir}editor-file.png` });
    await page.click(".editor-copy");
    await page.waitForSelector(".editor-toast");
    expect(await calls(page, "plugin:clipboard-manager|write_text")).toEqual([{ text: path }]);
    expect(await page.$(".editor-ocr")).toBeNull();
  });

  it("outside the shell shows the sample image, and an OCR the engine cannot read leaves the panel open", async () => {
    const context = await product.browser.newContext({ viewport: size });
    const { page, errors } = await openPage(context, `${product.origin}/index.html?view=editor`);
    open.push(page);
    await page.waitForSelector(".editor-ocr");
    await page.screenshot({ path: `${outputDir}editor-image.png` });
    await page.click(".editor-ocr");
    await page.waitForSelector(".ocr-progress");
    // A second request while the first runs changes nothing.
    await page.click(".ocr-extract");
    // The engine's own image readers do not take the SVG sample: the run fails and says so.
    await page.waitForSelector(".editor-toast[role=alert]", { timeout: 120_000 });
    expect(await page.$(".ocr-progress")).toBeNull();
    expect(await page.getAttribute(".ocr-output", "placeholder")).toBe("Nothing was read.");
    await page.screenshot({ path: `${outputDir}editor-ocr.png` });
    expect(errors).toEqual([]);
  }, 180_000);

  it("pins the image and shows a failing pin as an error toast", async () => {
    const path = "/home/kelto/Pictures/gone.png";
    const { page } = await editor({ state: { editorSession: { path, kind: "image" } }, files: { [path]: { missing: true } } });
    await page.waitForSelector(".editor-pin");
    await page.click(".editor-pin");
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("pin_image").length === 1);
    await page.waitForSelector(".editor-toast[role=alert]");
    expect(await page.textContent(".editor-toast")).toBe("The image to pin was not found.");
  });
});

describe("OCR with the real engine", () => {
  /** A page of the gallery build whose every request to another origin fails the test. */
  async function ocrPage(): Promise<{ page: Page; foreign: string[]; consoleLines: string[] }> {
    const context = await mockedContext(gallery.browser, {}, { viewport: { width: 800, height: 600 } });
    const foreign: string[] = [];
    // What the page and its workers print, the engine's warnings among it.
    const consoleLines: string[] = [];
    context.on("console", (message) => consoleLines.push(message.text()));
    await context.route("**/*", (route) => {
      const url = route.request().url();
      if (url.startsWith(gallery.origin) || url.startsWith("data:") || url.startsWith("blob:")) return route.continue();
      foreign.push(url);
      return route.abort();
    });
    const { page } = await openPage(context, `${gallery.origin}/index.html?view=gallery&part=ocr`);
    open.push(page);
    await page.waitForFunction(() => window.__KELTO_OCR__ !== undefined);
    return { page, foreign, consoleLines };
  }

  /** A data URL of a white image with lines of black text, drawn in the page. */
  const drawText = (page: Page, lines: string[]) =>
    page.evaluate((text) => {
      const canvas = document.createElement("canvas");
      canvas.width = 900;
      canvas.height = 120 + text.length * 110;
      const g = canvas.getContext("2d")!;
      g.fillStyle = "#ffffff";
      g.fillRect(0, 0, canvas.width, canvas.height);
      g.fillStyle = "#000000";
      g.font = "72px sans-serif";
      text.forEach((line, i) => g.fillText(line, 60, 120 + i * 110));
      return canvas.toDataURL("image/png");
    }, lines);

  it("reads English and Chinese, reports the loading stages once, and makes one engine for two first calls", async () => {
    const { page, foreign, consoleLines } = await ocrPage();
    const image = await drawText(page, ["Hello", "你好"]);
    const result = await page.evaluate(async (src) => {
      const ocr = window.__KELTO_OCR__!;
      const first: string[] = [];
      const second: string[] = [];
      const [w1, w2] = await Promise.all([ocr.getOcrWorker(), ocr.getOcrWorker()]);
      const one = await ocr.recognizeImage(src, (_p, status) => first.push(status));
      const two = await ocr.recognizeImage(src, (_p, status) => second.push(status));
      return { same: w1 === w2, one, two, first: [...new Set(first)], second: [...new Set(second)] };
    }, image);
    expect(result.same).toBe(true);
    expect(result.one.text).toContain("Hello");
    // Chinese comes back without the engine's blanks between its characters.
    expect(result.one.text).toContain("你好");
    expect(result.two.text).toBe(result.one.text);
    expect(result.second).toEqual(["recognizing text"]);
    expect(foreign).toEqual([]);
    // Every parameter the models set is one the engine knows.
    expect(consoleLines.filter((line) => /parameter/i.test(line))).toEqual([]);
  }, 180_000);

  it("reads the stages of a fresh engine before recognizing, and an image without text is empty", async () => {
    const { page } = await ocrPage();
    const blank = await drawText(page, []);
    const result = await page.evaluate(async (src) => {
      const stages: string[] = [];
      const found = await window.__KELTO_OCR__!.recognizeImage(src, (_p, status) => stages.push(status));
      return { text: found.text, stages: [...new Set(stages)] };
    }, blank);
    expect(result.text).toBe("");
    expect(result.stages).toContain("loading language traineddata");
    expect(result.stages.indexOf("loading language traineddata")).toBeLessThan(result.stages.indexOf("initializing api"));
  }, 180_000);

  it("reads every page of a PDF into one text file and cleans up its pages, also when a page fails", async () => {
    const { page } = await ocrPage();
    const pages = await Promise.all([1, 2, 3, 4, 5].map((n) => drawText(page, [`Page ${n}`])));
    const paths = pages.map((_u, i) => `/tmp/kelto-pages/page-${i + 1}.png`);
    await page.evaluate((list) => window.__KELTO_MOCK__.reply("render_pdf_pages", list), paths);
    const run = (broken: number | null) =>
      page.evaluate(
        async ([list, urls, bad]) => {
          const statuses: string[] = [];
          const address = (path: string) => {
            const i = (list as string[]).indexOf(path);
            return i === bad ? "data:image/png;base64,AAAA" : (urls as string[])[i];
          };
          try {
            const saved = await window.__KELTO_OCR__!.recognizePdf("/home/kelto/scan.pdf", (s) => statuses.push(s), address);
            return { saved, statuses, error: null };
          } catch (failure) {
            return { saved: null, statuses, error: String(failure) };
          }
        },
        [paths, pages, broken] as const,
      );
    const good = await run(null);
    expect(good.error).toBeNull();
    expect(good.statuses).toContain("Reading text… 1/5");
    expect(good.statuses).toContain("Reading text… 5/5");
    expect(good.statuses.some((s) => /^Reading text… 2\/5 · \d+%$/.test(s))).toBe(true);
    const [saved] = await calls(page, "save_text_near");
    expect(saved.source).toBe("/home/kelto/scan.pdf");
    expect(saved.suffix).toBe(" (OCR)");
    expect(String(saved.text)).toMatch(/^--- Page 1 ---\nPage 1\n\n--- Page 2 ---\nPage 2\n\n/);
    expect(await calls(page, "cleanup_pdf_pages")).toEqual([{ paths }]);

    const bad = await run(1);
    expect(bad.error).not.toBeNull();
    expect((await calls(page, "save_text_near")).length).toBe(1);
    expect((await calls(page, "cleanup_pdf_pages")).length).toBe(2);
  }, 300_000);
});
