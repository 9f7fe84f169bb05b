import { mkdir } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { afterEach, beforeAll, describe, expect, inject, it } from "vitest";
import { mockedContext, openPage, usePageServer, type MockConfig } from "./harness";

const outputDir = fileURLToPath(new URL("../../test-output/", import.meta.url));
const suite = usePageServer(inject("productDir"));
const size = { width: 760, height: 760 };

const home = "/home/kelto";
const png = `${home}/Pictures/sunset.png`;

let open: Page[] = [];
afterEach(async () => {
  for (const page of open) await page.context().close();
  open = [];
});

beforeAll(async () => {
  await mkdir(outputDir, { recursive: true });
});

/** The middle of wedge i of n, on the circle of the labels. */
function wedgePoint(i: number, n: number, radius = 217): { x: number; y: number } {
  const a = ((-90 + (i * 360) / n) * Math.PI) / 180;
  return { x: 380 + radius * Math.cos(a), y: 380 + radius * Math.sin(a) };
}

async function sample(search: string): Promise<Page> {
  const context = await suite.browser.newContext({ viewport: size });
  const { page, errors } = await openPage(context, `${suite.origin}/index.html?view=radial${search}`);
  open.push(page);
  await page.waitForSelector(".radial-label");
  expect(errors).toEqual([]);
  return page;
}

/** The ring window against the mock back end, once its subscriptions stand. */
async function ring(config: MockConfig = {}, deviceScaleFactor = 1): Promise<{ page: Page; errors: string[] }> {
  const context = await mockedContext(suite.browser, config, { viewport: size, deviceScaleFactor });
  const { page, errors } = await openPage(context, `${suite.origin}/index.html?view=radial`);
  open.push(page);
  await settle(page);
  return { page, errors };
}

async function settle(page: Page): Promise<void> {
  await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("get_radial_context").length > 0);
  await page.waitForTimeout(60);
}

const emit = (page: Page, name: string, payload?: unknown) =>
  page.evaluate(([n, p]) => window.__KELTO_MOCK__.emit(n as string, p, "radial"), [name, payload ?? null] as const);

const native = (page: Page, kind: "enter" | "over" | "drop" | "leave", payload?: unknown) =>
  emit(page, `kelto://drag-${kind}`, payload);

const invoke = (page: Page, command: string, args: Record<string, unknown>) =>
  page.evaluate(([c, a]) => window.__KELTO__!.invoke(c as string, a as Record<string, unknown>), [command, args] as const);

const wedgeIds = (page: Page) => page.$$eval(".radial-wedge", (els) => els.map((el) => el.getAttribute("data-wedge")));
const labels = (page: Page) => page.$$eval(".radial-label", (els) => els.map((el) => el.textContent));
const hides = (page: Page) => page.evaluate(() => window.__KELTO_MOCK__.callsOf("hide_radial").length);
const callsOf = (page: Page, command: string) =>
  page.evaluate((c) => window.__KELTO_MOCK__.callsOf(c).map((call) => call.args), command);

async function showFiles(page: Page, files: string[], mode = "formats") {
  await invoke(page, "show_files_in_radial", { files, mode });
  await page.waitForSelector(".radial-stage:not(.radial-waiting)");
}

async function shoot(page: Page, name: string) {
  await page.screenshot({ path: `${outputDir}${name}`, animations: "disabled" });
}

describe("the ring outside the shell", () => {
  it("shows the sample image with seven format wedges, the first straight up", async () => {
    const page = await sample("");
    expect(await labels(page)).toEqual(["JPG", "WEBP", "HEIC", "TIFF", "BMP", "GIF", "PDF"]);
    await page.waitForTimeout(250); // the entrance animation
    const first = await page.locator(".radial-label").first().boundingBox();
    expect(Math.abs(first!.x + first!.width / 2 - 380)).toBeLessThan(1);
    expect(Math.abs(first!.y + first!.height / 2 - 163)).toBeLessThan(1);
    const look = await page.evaluate(() => {
      const style = (selector: string) => getComputedStyle(document.querySelector(selector)!);
      const centre = document.querySelector(".radial-center")!.getBoundingClientRect();
      return {
        stage: [style(".radial-stage").width, style(".radial-stage").height],
        centre: [centre.left + centre.width / 2, centre.top + centre.height / 2, centre.width],
        preview: [style(".radial-preview").width, style(".radial-preview").borderTopLeftRadius],
        pill: [document.querySelector(".radial-file-pill")!.textContent, style(".radial-file-pill").backgroundColor],
        size: document.querySelector(".radial-size-pill")!.textContent,
        hint: document.querySelector(".radial-hint"),
        format: [style(".radial-label").fontWeight, style(".radial-label").letterSpacing],
        frame: document.querySelector(".radial-frame")!.getAttribute("r"),
        svgLabel: document.querySelector(".radial-svg")!.getAttribute("aria-label"),
      };
    });
    expect(look).toEqual({
      stage: ["760px", "760px"],
      centre: [380, 380, 244],
      preview: ["112px", "22px"],
      pill: ["tangerine tree.png", "rgb(22, 119, 255)"],
      size: "2.2 MB",
      hint: null,
      format: ["780", expect.stringMatching(/^1\.1\d*px$/)],
      frame: "318",
      svgLabel: "Release over a format",
    });
    await shoot(page, "radial-formats.png");
  });

  it("shows eight tools and Send with mode=tools, and a failing command in the error box", async () => {
    const page = await sample("&mode=tools");
    expect(await labels(page)).toEqual(["Rotate", "Flip", "B&W", "50%", "Compress", "Strip metadata", "Crop", "Cutout", "Send"]);
    expect(await page.locator(".radial-label svg").count()).toBe(9);
    await page.hover(".radial-label >> nth=0");
    expect(await page.getAttribute(".radial-label >> nth=0", "class")).toContain("is-active");
    await shoot(page, "radial-tools.png");
    await page.click(".radial-label >> nth=0");
    await page.waitForSelector(".radial-error");
    expect(await page.textContent(".radial-error-message")).toBe("perform_file_action needs the desktop shell.");
  });
});

describe("the ring against the back end", () => {
  it("waits empty after a gesture show, then draws the formats ring for a native enter with a PNG", async () => {
    const { page, errors } = await ring({ files: { [png]: { size: 1_500_000 } } });
    await page.evaluate(() => window.__KELTO_MOCK__.radialGesture("formats"));
    await page.waitForTimeout(50);
    expect(await page.locator(".radial-stage.radial-waiting").count()).toBe(1);
    expect(await page.locator(".radial-stage *").count()).toBe(0);
    await native(page, "enter", { paths: [png], position: { x: 380, y: 120 } });
    await page.waitForSelector(".radial-label");
    expect(await wedgeIds(page)).toEqual(["jpg", "webp", "heic", "tiff", "bmp", "gif", "pdf"]);
    expect(await callsOf(page, "inspect_files")).toEqual([{ paths: [png] }]);
    // The hint pill shows while dragging, and an "over" picks the wedge under the pointer.
    const over = wedgePoint(3, 7);
    await native(page, "over", { position: over });
    await page.waitForSelector(".radial-wedge.is-active");
    expect(await page.getAttribute(".radial-wedge.is-active", "data-wedge")).toBe("tiff");
    expect(await page.textContent(".radial-hint")).toBe("Release over a format TIFF");
    expect(await hides(page)).toBe(0);
    // The dragged file follows the pointer of the gesture, kept inside the window.
    await emit(page, "radial://move", { x: 100, y: 700 });
    await page.waitForSelector(".radial-drag-file");
    const ghost = await page.$eval(".radial-drag-file", (el) => [el.style.left, el.style.top, el.textContent]);
    expect(ghost).toEqual(["124px", "610px", "sunset.png"]);
    await shoot(page, "radial-dragging.png");
    expect(errors).toEqual([]);
  });

  it("shows a failed inspection in the error box and keeps the files it had", async () => {
    const { page } = await ring();
    await page.evaluate(() => window.__KELTO_MOCK__.radialGesture("tools"));
    await native(page, "enter", { paths: [png], position: { x: 0, y: 0 } });
    await page.waitForSelector(".radial-label");
    await page.evaluate(() => window.__KELTO_MOCK__.fail("inspect_files", "Permission denied (os error 13)"));
    await native(page, "drop", { paths: [`${home}/other.pdf`], position: wedgePoint(0, 9) });
    await page.waitForSelector(".radial-error");
    expect(await page.textContent(".radial-error-message")).toBe("Permission denied (os error 13)");
    expect(await page.textContent(".radial-file-pill")).toBe("sunset.png");
    expect(await callsOf(page, "perform_file_action")).toEqual([]);
    expect(await hides(page)).toBe(0);
  });

  it("turns a formats ring into Open and Reveal for another kind, and runs Open on release", async () => {
    const zip = `${home}/notes.zip`;
    const { page } = await ring();
    await page.evaluate(() => window.__KELTO_MOCK__.radialGesture("formats"));
    await native(page, "enter", { paths: [zip], position: { x: 10, y: 10 } });
    await page.waitForSelector(".radial-label");
    expect(await labels(page)).toEqual(["Open", "Reveal"]);
    await native(page, "drop", { paths: [zip], position: wedgePoint(0, 2) });
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("perform_file_action").length === 1);
    expect((await callsOf(page, "perform_file_action"))[0]).toMatchObject({ action: "open", paths: [zip] });
    expect(await wedgeIds(page)).toEqual(["open", "reveal", "send"]);
  });

  it("takes native positions in physical pixels", async () => {
    const { page } = await ring({}, 2);
    await page.evaluate(() => window.__KELTO_MOCK__.radialGesture("formats"));
    await native(page, "enter", { paths: [png], position: { x: 0, y: 0 } });
    await page.waitForSelector(".radial-label");
    const point = wedgePoint(6, 7);
    await native(page, "over", { position: { x: point.x * 2, y: point.y * 2 } });
    await page.waitForSelector(".radial-wedge.is-active");
    expect(await page.getAttribute(".radial-wedge.is-active", "data-wedge")).toBe("pdf");
  });

  describe("the release of the gesture", () => {
    it("hides at once when no native event came", async () => {
      const { page } = await ring();
      await page.evaluate(() => window.__KELTO_MOCK__.radialGesture("formats"));
      await emit(page, "radial://dragend");
      await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("hide_radial").length === 1, null, { timeout: 200 });
    });

    it("hides 400 ms after an over", async () => {
      const { page } = await ring();
      await page.evaluate(() => window.__KELTO_MOCK__.radialGesture("formats"));
      await native(page, "over", { position: { x: 380, y: 380 } });
      await page.waitForTimeout(30);
      const released = await page.evaluate(() => Date.now());
      await emit(page, "radial://dragend");
      await page.waitForTimeout(250);
      expect(await hides(page)).toBe(0);
      await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("hide_radial").length === 1);
      const at = await page.evaluate(() => window.__KELTO_MOCK__.callsOf("hide_radial")[0].at);
      expect(at - released).toBeGreaterThanOrEqual(390);
    });

    it("does not hide after a drop on a wedge, until the work is done", async () => {
      const { page } = await ring();
      await page.evaluate(() => {
        window.__KELTO_MOCK__.radialGesture("formats");
        const outcome = { outputs: ["/x.jpg"], message: "outcomeSaved" };
        window.__KELTO_MOCK__.scriptNextJob({ progress: [[1, 1, false]], outcome, stepMs: 300 });
      });
      await native(page, "enter", { paths: [png], position: wedgePoint(0, 7) });
      await page.waitForSelector(".radial-label");
      await native(page, "drop", { paths: [png], position: wedgePoint(0, 7) });
      await emit(page, "radial://dragend");
      await page.waitForSelector(".radial-progress");
      await page.waitForTimeout(450);
      expect(await hides(page)).toBe(0);
      expect((await callsOf(page, "perform_file_action"))[0]).toMatchObject({ action: "convert", target: "jpg" });
      await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("hide_radial").length === 1);
    });

    it("hides when a drop lands on no wedge", async () => {
      const { page } = await ring();
      await page.evaluate(() => window.__KELTO_MOCK__.radialGesture("formats"));
      await native(page, "enter", { paths: [png], position: { x: 0, y: 0 } });
      await page.waitForSelector(".radial-label");
      await native(page, "drop", { paths: [png], position: { x: 380, y: 380 } });
      await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("hide_radial").length === 1);
      expect(await callsOf(page, "perform_file_action")).toEqual([]);
    });
  });

  it("hits wedges from 92 to 344 px from the centre with radial://drop", async () => {
    const { page } = await ring();
    await showFiles(page, [png], "tools");
    for (const distance of [91, 345]) {
      await emit(page, "radial://drop", { x: 380, y: 380 - distance });
    }
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("hide_radial").length === 2);
    await page.evaluate(() => window.__KELTO_MOCK__.scriptNextJob({ outcome: { outputs: ["/r.png"], message: "outcomeSaved" }, stepMs: 400 }));
    await emit(page, "radial://drop", { x: 380, y: 380 - 92 });
    await page.waitForSelector(".radial-progress");
    // Busy: a second drop, at the band's outer edge, starts nothing.
    await emit(page, "radial://drop", { x: 380, y: 380 - 344 });
    await page.waitForTimeout(100);
    expect((await callsOf(page, "perform_file_action")).map((args) => args.action)).toEqual(["rotate"]);
  });

  it("shows three stacked cards and the summed size for three files", async () => {
    const files = [png, `${home}/clip.mp4`, `${home}/book.pdf`, `${home}/more.png`];
    const sizes = [1024, 2048, 1024, 1024 * 1024];
    const { page } = await ring({ files: Object.fromEntries(files.map((path, i) => [path, { size: sizes[i] }])) });
    await showFiles(page, files, "actions");
    const seen = await page.evaluate(() => ({
      stack: document.querySelector(".radial-file-stack")!.className,
      cards: [...document.querySelectorAll(".radial-stack-card")].map((el) => el.className),
      pill: document.querySelector(".radial-file-pill")!.textContent,
      title: document.querySelector(".radial-file-pill")!.getAttribute("title"),
      size: document.querySelector(".radial-size-pill")!.textContent,
      preview: document.querySelector(".radial-preview"),
    }));
    expect(seen).toEqual({
      stack: "radial-file-stack stack-3",
      cards: ["radial-stack-card card-0", "radial-stack-card card-1", "radial-stack-card card-2"],
      pill: "4 Files",
      title: "4 Files",
      size: "1.0 MB",
      preview: null,
    });
    // The first file decides: an image's actions, with Merge for several.
    expect((await wedgeIds(page)).at(-1)).toBe("merge");
    await shoot(page, "radial-stack.png");
  });

  it("shows progress, then the outcome, and hides no sooner than 850 ms later", async () => {
    const { page, errors } = await ring();
    await showFiles(page, [`${home}/book.pdf`], "formats");
    await page.evaluate(() =>
      window.__KELTO_MOCK__.scriptNextJob({
        progress: [
          [1, 3, false],
          [2, 3, false],
          [3, 3, true],
        ],
        outcome: { outputs: ["/a (page 1).png", "/a (page 2).png"], message: "outcomePdfPages" },
        stepMs: 350,
        held: true,
      }),
    );
    await page.click(".radial-label >> text=PNG");
    await page.waitForSelector(".radial-progress");
    // Off the wedge, so that the hint pill shows the outcome rather than the wedge's name.
    await page.mouse.move(380, 380);
    expect(await page.getAttribute(".radial-progress", "aria-label")).toBe("Processing…");
    await page.evaluate(() => window.__KELTO_MOCK__.releaseJob());
    await page.waitForFunction(() => document.querySelector(".radial-progress-text")?.textContent === "Converting page 1/3…");
    await shoot(page, "radial-progress.png");
    await page.waitForFunction(() => document.querySelector(".radial-progress-text")?.textContent === "Building document…");
    await page.waitForSelector(".radial-hint");
    expect(await page.locator(".radial-progress").count()).toBe(0);
    expect(await page.textContent(".radial-hint")).toBe("Saved 2 PDF pages");
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("hide_radial").length === 1);
    const gap = await page.evaluate(() => {
      const finished = window.__KELTO_MOCK__.events.find((e) => e.name === "app://file-action-finished")!.at;
      return window.__KELTO_MOCK__.callsOf("hide_radial")[0].at - finished;
    });
    expect(gap).toBeGreaterThanOrEqual(845);
    expect((await callsOf(page, "perform_file_action"))[0]).toMatchObject({ action: "convert", target: "png" });
    expect(errors).toEqual([]);
  });

  it("keeps a failure in the error box until it is closed", async () => {
    const { page } = await ring();
    await showFiles(page, [png, `${home}/b.png`], "tools");
    await page.evaluate(() => window.__KELTO_MOCK__.scriptNextJob({ error: "errWriteDenied" }));
    await page.click(".radial-label >> text=Compress");
    await page.waitForSelector(".radial-error");
    expect(await page.getAttribute(".radial-center", "class")).toContain("has-error");
    const message = await page.textContent(".radial-error-message");
    expect(message).not.toBe("errWriteDenied");
    expect(message!.length).toBeGreaterThan(10);
    expect(await page.textContent(".radial-error-title")).toBe("That action could not be completed");
    await page.mouse.move(380, 380);
    await shoot(page, "radial-error.png");
    await page.waitForTimeout(1900);
    expect(await page.locator(".radial-error").count()).toBe(1);
    expect(await hides(page)).toBe(0);
    // A press on the error box is not a press on the stage.
    await page.click(".radial-error-title");
    expect(await hides(page)).toBe(0);
    await page.click(".radial-error-close");
    expect(await page.locator(".radial-error").count()).toBe(0);
    expect(await page.locator(".radial-file-stack").count()).toBe(1);
  });

  it("opens the share panel for Send and hides at once when it closes without sending", async () => {
    const { page, errors } = await ring({ state: { peers: [{ id: "p1", name: "studio-desktop", platform: "linux", address: "10.77.0.2:53318" }] } });
    await showFiles(page, [png], "tools");
    await page.click(".radial-label >> text=Send");
    await page.getByRole("dialog", { name: "Send to a device" }).waitFor();
    expect(await page.getAttribute(".share-file-row", "title")).toBe(png);
    await page.locator(".share-peer").waitFor();
    await shoot(page, "radial-share.png");
    // Escape belongs to the panel: it closes, and the panel's close hides the ring.
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("hide_radial").length === 1);
    expect(await callsOf(page, "share_send")).toEqual([]);
    expect(errors).toEqual([]);
  });

  it("shows the sent notice in the hint pill and hides 2.8 s after it", async () => {
    const { page } = await ring({ state: { peers: [{ id: "p1", name: "studio-desktop", platform: "linux", address: "10.77.0.2:53318" }] } });
    await showFiles(page, [png], "tools");
    await page.click(".radial-label >> text=Send");
    await page.locator(".share-peer").click();
    await page.getByRole("dialog").waitFor({ state: "detached" });
    const closedAt = Date.now();
    expect(await page.textContent(".radial-hint")).toBe("sunset.png sent to studio-desktop.");
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("hide_radial").length === 1, undefined, { timeout: 5000 });
    expect(Date.now() - closedAt).toBeGreaterThanOrEqual(2500);
  });

  it("shows the failure box for text recognition of PDFs, which is not here yet", async () => {
    const { page } = await ring();
    await showFiles(page, [`${home}/book.pdf`], "actions");
    expect(await page.locator(".radial-error").count()).toBe(0);
    await page.click(".radial-label >> text=OCR");
    await page.waitForSelector(".radial-error");
    expect(await callsOf(page, "perform_file_action")).toEqual([]);
  });

  it("switches to formats for Convert and opens the editor for Edit", async () => {
    const { page } = await ring();
    await showFiles(page, [png], "actions");
    await page.click(".radial-label >> text=Convert");
    await page.waitForSelector(".radial-stage.is-formats");
    await page.mouse.move(380, 380);
    expect(await page.textContent(".radial-hint")).toBe("Release over a format");
    expect(await labels(page)).toEqual(["JPG", "WEBP", "HEIC", "TIFF", "BMP", "GIF", "PDF"]);
    await page.waitForTimeout(1900);
    expect(await page.locator(".radial-hint").count()).toBe(0);
    await emit(page, "radial://mode", "nonsense");
    await page.waitForSelector(".radial-stage:not(.is-formats)");
    await page.click(".radial-label >> text=Edit");
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("hide_radial").length === 1);
    expect(await callsOf(page, "open_in_editor")).toEqual([{ path: png }]);
  });

  it("applies the saved wedge order", async () => {
    const { page } = await ring({ state: { settings: { wedgeOrders: { "image/tools": ["send", "cutout", "crop"] } } } });
    await showFiles(page, [png], "tools");
    expect(await wedgeIds(page)).toEqual(["cutout", "crop", "rotate", "flip", "grayscale", "resizeHalf", "compress", "metadata", "send"]);
  });

  it("hides on Escape and on a press in the middle, but not on Escape while dragging", async () => {
    const { page } = await ring();
    await page.evaluate(() => window.__KELTO_MOCK__.radialGesture("tools"));
    await native(page, "enter", { paths: [png], position: { x: 0, y: 0 } });
    await page.waitForSelector(".radial-label");
    await page.keyboard.press("Escape");
    await page.mouse.move(380, 150);
    await page.waitForTimeout(50);
    expect(await hides(page)).toBe(0);
    // The native drag, not the mouse, decides the active wedge while dragging.
    expect(await page.locator(".radial-wedge.is-active").count()).toBe(0);

    await showFiles(page, [png], "tools");
    // Long enough that the job is still running when the second click comes, even on a busy machine.
    await page.evaluate(() => window.__KELTO_MOCK__.scriptNextJob({ outcome: { outputs: ["/r.png"], message: "outcomeSaved" }, stepMs: 2000 }));
    await page.click(".radial-label >> text=Rotate");
    await page.waitForSelector(".radial-progress");
    // Busy: a second click runs nothing, Escape still hides, and the work goes on.
    await page.click(".radial-label >> text=Flip");
    await page.keyboard.press("Escape");
    await expect.poll(() => hides(page)).toBe(1);
    await page.waitForSelector(".radial-hint");
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("hide_radial").length === 2);
    expect((await callsOf(page, "perform_file_action")).map((args) => args.action)).toEqual(["rotate"]);

    await page.mouse.click(380, 380);
    await page.mouse.click(5, 5);
    await expect.poll(() => hides(page)).toBe(4);
  });
});
