import { mkdir } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { afterEach, beforeAll, describe, expect, inject, it } from "vitest";
import { mockedContext, openPage, usePageServer, type MockConfig } from "./harness";

const outputDir = fileURLToPath(new URL("../../test-output/", import.meta.url));
const suite = usePageServer(inject("productDir"));

let open: Page[] = [];
afterEach(async () => {
  for (const page of open) await page.context().close();
  open = [];
});

beforeAll(async () => {
  await mkdir(outputDir, { recursive: true });
});

async function view(name: string, config: MockConfig, size: { width: number; height: number }, search = "") {
  const context = await mockedContext(suite.browser, config, { viewport: size });
  const { page, errors } = await openPage(context, `${suite.origin}/index.html?view=${name}${search}`);
  open.push(page);
  return { page, errors };
}

const calls = (page: Page, command: string) =>
  page.evaluate((c) => window.__KELTO_MOCK__.callsOf(c).map((call) => call.args), command);
const closed = (page: Page) => page.evaluate(() => window.__KELTO_MOCK__.closed);
const hex = (value: unknown) =>
  Array.from(new TextEncoder().encode(typeof value === "string" ? value : JSON.stringify(value)), (b) =>
    b.toString(16).padStart(2, "0"),
  ).join("");

describe("recorder bar", () => {
  const size = { width: 300, height: 88 };

  it("shows the running time from recording_status at once, and a new recording restarts it", async () => {
    const startedAt = Date.now() - 65_500;
    const { page, errors } = await view("recorder", { state: { recording: { output: "/v/a.mp4", startedAt } } }, size);
    await page.waitForFunction(() => /^01:0[5-9]$/.test(document.querySelector(".recorder-time")?.textContent ?? ""));
    expect(await page.textContent(".recorder-label")).toBe("Record area");
    await page.screenshot({ path: `${outputDir}recorder.png` });
    await page.evaluate(
      (s) => window.__KELTO_MOCK__.emit("recording://started", s, "recorder"),
      { output: "/v/b.mp4", startedAt: Date.now() + 5000 },
    );
    await page.waitForFunction(() => document.querySelector(".recorder-time")?.textContent === "00:00");
    expect(errors).toEqual([]);
  });

  it("shows a failed stop in place of the label, and a second press while stopping does nothing", async () => {
    const { page } = await view(
      "recorder",
      { state: { recording: { output: "/v/a.mp4", startedAt: Date.now() } }, failures: { stop_recording: "No video was saved." } },
      size,
    );
    await page.waitForSelector(".recorder-stop");
    await page.click(".recorder-stop");
    await page.waitForSelector(".recorder-error");
    expect(await page.textContent(".recorder-error")).toBe("No video was saved.");
    expect(await page.isEnabled(".recorder-stop")).toBe(true);
    expect((await calls(page, "stop_recording")).length).toBe(1);
    await page.screenshot({ path: `${outputDir}recorder-error.png` });
    await page.evaluate(() => window.__KELTO_MOCK__.emit("recording://started", { output: "/v/c.mp4", startedAt: Date.now() }, "recorder"));
    await page.waitForSelector(".recorder-label");
  });

  it("counts on the page's clock past the hour, and ignores a second stop while the first runs", async () => {
    // The clock stands still from before the page loads; it moves only when the test says so.
    const paused = Date.UTC(2026, 0, 5, 9, 0, 10);
    const context = await mockedContext(
      suite.browser,
      { state: { recording: { output: "/v/a.mp4", startedAt: paused - 3_599_000 + 500 } } },
      { viewport: size },
    );
    await context.clock.install({ time: paused - 10_000 });
    await context.clock.pauseAt(paused);
    const { page, errors } = await openPage(context, `${suite.origin}/index.html?view=recorder`);
    open.push(page);
    await page.clock.runFor(500);
    await page.waitForFunction(() => document.querySelector(".recorder-time")?.textContent === "59:59");
    await page.clock.runFor(1000);
    await page.waitForFunction(() => document.querySelector(".recorder-time")?.textContent === "01:00:00");

    // With the clock stopped the stop's reply waits, so the bar stays in its stopping state.
    await page.click(".recorder-stop");
    await page.waitForFunction(() => document.querySelector(".recorder-stop")?.textContent === "Processing…");
    expect(await page.isDisabled(".recorder-stop")).toBe(true);
    await page.click(".recorder-stop", { force: true });
    expect((await calls(page, "stop_recording")).length).toBe(1);
    await page.screenshot({ path: `${outputDir}recorder-stopping.png` });
    await page.clock.runFor(100);
    await page.waitForFunction(() => document.querySelector(".recorder-stop")?.textContent === "Stop recording");
    expect((await calls(page, "stop_recording")).length).toBe(1);
    expect(errors).toEqual([]);
  });
});

describe("share notice", () => {
  const size = { width: 400, height: 190 };
  const offer = (extra: Record<string, unknown> = {}) => ({
    transferId: "6f1c1b4e-0c1a-4a57-9b0e-2f7d5a9c1e11",
    fileName: "Quarterly report with a very long name that does not fit the notice at all.pdf",
    size: 1024,
    peerName: "studio-desktop",
    timeoutSeconds: 45,
    ...extra,
  });

  it("asks with the peer's name, the file and the countdown, and answers once", async () => {
    const { page, errors } = await view("share-notice", {}, size, `&offer=${hex(offer())}`);
    await page.waitForSelector(".share-notice-accept");
    expect(await page.textContent(".share-notice-kicker")).toBe("studio-desktop wants to send you a file");
    expect(await page.textContent(".share-notice-count")).toBe("45s");
    expect(await page.textContent(".share-notice-size")).toBe("1.0 KB");
    expect(await page.getAttribute(".share-notice-file", "title")).toBe(offer().fileName);
    await page.screenshot({ path: `${outputDir}share-notice.png` });
    await page.click(".share-notice-accept");
    await page.click(".share-notice-decline");
    await page.waitForFunction(() => window.__KELTO_MOCK__.closed);
    expect(await calls(page, "share_answer")).toEqual([{ transferId: offer().transferId, accepted: true }]);
    expect(errors).toEqual([]);
  });

  it("names a file's place in its batch, and shows a peer's markup as text", async () => {
    const peerName = "<b>desk</b><img src=x onerror=alert(1)>";
    const { page, errors } = await view("share-notice", {}, size, `&offer=${hex(offer({ peerName, batchIndex: 1, batchTotal: 3 }))}`);
    await page.waitForSelector(".share-notice-accept");
    expect(await page.textContent(".share-notice-size")).toBe("1.0 KB · File 2 of 3");
    expect(await page.textContent(".share-notice-kicker")).toBe(`${peerName} wants to send you a file`);
    expect(await page.locator(".share-notice b, .share-notice img").count()).toBe(0);
    expect(errors).toEqual([]);
  });

  it("reads in Chinese", async () => {
    const context = await mockedContext(suite.browser, { state: { settings: { language: "zh" } } }, { viewport: size });
    await context.addInitScript(`localStorage.setItem("kelto.lang", "zh");`);
    const { page } = await openPage(context, `${suite.origin}/index.html?view=share-notice&offer=${hex(offer({ batchIndex: 0, batchTotal: 2 }))}`);
    open.push(page);
    await page.waitForSelector(".share-notice-accept");
    expect(await page.textContent(".share-notice-accept")).toBe("接收");
    expect(await page.textContent(".share-notice-size")).toBe("1.0 KB · 第 1/2 个文件");
    await page.screenshot({ path: `${outputDir}share-notice-zh.png` });
  });

  it("stays accent at 12 s left and turns to danger at 11 s of 45", async () => {
    const context = await mockedContext(suite.browser, {}, { viewport: size });
    const page = await context.newPage();
    open.push(page);
    await page.clock.install();
    await page.goto(`${suite.origin}/index.html?view=share-notice&offer=${hex(offer())}`);
    await page.waitForSelector(".share-notice-count");
    await page.clock.runFor(33_100);
    await page.waitForFunction(() => document.querySelector(".share-notice-count")?.textContent === "12s");
    expect(await page.getAttribute(".share-notice-count", "class")).not.toContain("danger");
    await page.clock.runFor(1000);
    await page.waitForFunction(() => document.querySelector(".share-notice-count")?.textContent === "11s");
    expect(await page.getAttribute(".share-notice-count", "class")).toContain("danger");
    await page.screenshot({ path: `${outputDir}share-notice-danger.png` });
  });

  it("turns to danger under a quarter of the time, then expires and closes", async () => {
    const { page } = await view("share-notice", {}, size, `&offer=${hex(offer({ timeoutSeconds: 4 }))}`);
    await page.waitForSelector(".share-notice-count");
    expect(await page.getAttribute(".share-notice-count", "class")).not.toContain("danger");
    await page.waitForFunction(() => document.querySelector(".share-notice-count")?.textContent === "Expired", undefined, {
      timeout: 6000,
    });
    expect(await page.getAttribute(".share-notice-count", "class")).toContain("danger");
    expect(await closed(page)).toBe(false);
    await page.waitForFunction(() => window.__KELTO_MOCK__.closed, undefined, { timeout: 2000 });
    expect(await calls(page, "share_answer")).toEqual([]);
  });

  it.each([
    ["without transferId", hex({ fileName: "a.pdf" })],
    ["with an empty file name", hex(offer({ fileName: "" }))],
    ["that is not hexadecimal", "xyz1"],
  ])("closes at once for an offer %s, without answering", async (_name, param) => {
    const { page } = await view("share-notice", {}, size, `&offer=${param}`);
    await page.waitForFunction(() => window.__KELTO_MOCK__.closed, undefined, { timeout: 2000 });
    expect(await page.$(".share-notice.is-empty")).not.toBeNull();
    expect(await calls(page, "share_answer")).toEqual([]);
  });
});
