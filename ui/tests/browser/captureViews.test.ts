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

const session = (mode: "screenshot" | "recording") => ({
  mode,
  source: { path: "/home/kelto/.local/share/app.vam.kelto/captures/screen-1.png", width: 1920, height: 1080, monitorX: 0, monitorY: 0, scaleFactor: 1 },
});

async function view(
  name: string,
  config: MockConfig,
  size: { width: number; height: number },
  search = "",
): Promise<Page> {
  const context = await mockedContext(suite.browser, config, { viewport: size });
  const { page, errors } = await openPage(context, `${suite.origin}/index.html?view=${name}${search}`);
  open.push(page);
  page.on("pageerror", (error) => errors.push(error.message));
  return page;
}

const calls = (page: Page, command: string) =>
  page.evaluate((c) => window.__KELTO_MOCK__.callsOf(c).map((call) => call.args), command);

async function drag(page: Page, from: [number, number], to: [number, number]) {
  await page.mouse.move(...from);
  await page.mouse.down();
  await page.mouse.move((from[0] + to[0]) / 2, (from[1] + to[1]) / 2);
  await page.mouse.move(...to);
  await page.mouse.up();
}

describe("capture overlay", () => {
  const size = { width: 1200, height: 800 };
  const overlay = async (mode: "screenshot" | "recording" = "screenshot", config: MockConfig = {}) => {
    const page = await view("capture", { ...config, state: { captureSession: session(mode), ...config.state } }, size);
    await page.waitForSelector(".capture-start-hint");
    return page;
  };

  it("outside the shell shows the sample image, selects and answers confirm with the size", async () => {
    const context = await suite.browser.newContext({ viewport: size });
    const { page, errors } = await openPage(context, `${suite.origin}/index.html?view=capture`);
    open.push(page);
    await page.waitForSelector(".capture-start-hint");
    await drag(page, [300, 200], [699, 499]);
    expect(await page.textContent(".capture-size-chip")).toBe("400 × 300");
    await page.screenshot({ path: `${outputDir}capture-selection.png` });
    await page.click(".capture-confirm");
    expect(await page.textContent(".capture-processing")).toContain("Confirm 400 × 300");
    expect(errors).toEqual([]);
  });

  it("crops the normalised selection, then stays busy and ignores Escape until the next session", async () => {
    const page = await overlay();
    expect(await page.textContent(".capture-start-hint")).toContain("Drag to select an area");
    await drag(page, [699, 499], [300, 100]);
    expect(await page.textContent(".capture-size-chip")).toBe("400 × 400");
    await page.keyboard.press("Enter");
    await page.waitForSelector(".capture-processing");
    expect(await calls(page, "capture_crop")).toEqual([{ rect: { x: 0.25, y: 0.125, width: 400 / 1200, height: 0.5 } }]);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Enter");
    await page.waitForTimeout(100);
    expect(await calls(page, "cancel_capture")).toEqual([]);
    expect((await calls(page, "capture_crop")).length).toBe(1);
    await page.evaluate((s) => window.__KELTO_MOCK__.emit("capture://ready", s, "capture"), session("screenshot"));
    await page.waitForSelector(".capture-start-hint");
    expect(await page.$(".capture-processing")).toBeNull();
  });

  it.each([
    ["a press without movement", [400, 300], [400, 300], "1 × 1"],
    ["7 px wide", [400, 300], [406, 599], "7 × 300"],
  ] as const)("refuses %s with the hint for 1800 ms", async (_name, from, to, chip) => {
    const page = await overlay();
    await drag(page, [...from], [...to]);
    expect(await page.textContent(".capture-size-chip")).toBe(chip);
    await page.click(".capture-confirm");
    expect(await page.textContent(".capture-status")).toBe("Drag to select an area");
    expect(await calls(page, "capture_crop")).toEqual([]);
    await page.waitForTimeout(1900);
    expect(await page.$(".capture-status")).toBeNull();
  });

  it("never starts a selection from a press on the toolbar or the hint", async () => {
    const page = await overlay();
    const hint = (await page.locator(".capture-start-hint").boundingBox())!;
    await drag(page, [hint.x + 20, hint.y + 10], [hint.x + 200, hint.y - 200]);
    expect(await page.$(".capture-selection")).toBeNull();
    await drag(page, [100, 100], [299, 299]);
    const bar = (await page.locator(".capture-toolbar").boundingBox())!;
    await drag(page, [bar.x + 4, bar.y + 4], [900, 700]);
    expect(await page.textContent(".capture-size-chip")).toBe("200 × 200");
  });

  it("selects the whole overlay from its first pixel to its last, the pixel under the pointer included", async () => {
    const page = await overlay();
    await drag(page, [1199, 799], [0, 0]);
    expect(await page.textContent(".capture-size-chip")).toBe("1200 × 800");
    await page.keyboard.press("Enter");
    await page.waitForSelector(".capture-processing");
    expect(await calls(page, "capture_crop")).toEqual([{ rect: { x: 0, y: 0, width: 1, height: 1 } }]);
  });

  it("in recording mode shows the even size that will be recorded and sends the selection", async () => {
    const frozen = { ...session("recording").source, width: 1280, height: 720 };
    const page = await view("capture", { state: { captureSession: { mode: "recording", source: frozen } } }, { width: 1280, height: 720 });
    await page.waitForSelector(".capture-start-hint");
    await drag(page, [100, 100], [740, 370]);
    expect(await page.textContent(".capture-size-chip")).toBe("640 × 270");
    await page.screenshot({ path: `${outputDir}capture-recording-size.png` });
    await drag(page, [0, 0], [1279, 719]);
    expect(await page.textContent(".capture-size-chip")).toBe("1280 × 720");
    await page.keyboard.press("Enter");
    await page.waitForSelector(".capture-processing");
    expect((await calls(page, "start_recording")).map((call) => call.rect)).toEqual([{ x: 0, y: 0, width: 1, height: 1 }]);
  });

  it("confirms once the press ends when Enter comes while the button is still down", async () => {
    const page = await overlay("recording");
    await page.mouse.move(120, 80);
    await page.mouse.down();
    await page.keyboard.press("Enter");
    await page.mouse.move(300, 200);
    expect(await calls(page, "start_recording")).toEqual([]);
    await page.mouse.move(599, 479);
    await page.mouse.up();
    await page.waitForSelector(".capture-processing");
    const starts = await calls(page, "start_recording");
    expect(starts.map((call) => call.rect)).toEqual([{ x: 0.1, y: 0.1, width: 0.4, height: 0.5 }]);
    // The key right after the release, before any render could follow, is not lost either.
    await page.evaluate((s) => window.__KELTO_MOCK__.emit("capture://ready", s, "capture"), session("recording"));
    await page.waitForSelector(".capture-start-hint");
    await page.evaluate(() => {
      const stage = document.querySelector(".capture-stage")!;
      const at = (type: string, x: number, y: number) =>
        stage.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0, buttons: type === "pointerup" ? 0 : 1, pointerId: 1, isPrimary: true }));
      at("pointerdown", 120, 80);
      at("pointermove", 400, 300);
      at("pointerup", 599, 479);
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter" }));
    });
    // The mock answers this second start as the back end would while the first one runs.
    await page.waitForSelector(".capture-status");
    expect((await calls(page, "start_recording")).map((call) => call.rect)).toEqual([
      { x: 0.1, y: 0.1, width: 0.4, height: 0.5 },
      { x: 0.1, y: 0.1, width: 0.4, height: 0.5 },
    ]);
  });

  it("keeps the toolbar 68 px above the bottom and 12 px inside the right edge", async () => {
    const page = await overlay();
    await drag(page, [1150, 600], [1199, 780]);
    const bar = (await page.locator(".capture-toolbar").boundingBox())!;
    expect(bar.y).toBe(800 - 68);
    expect(Math.round(bar.x + bar.width)).toBe(1200 - 12);
  });

  it("tells the shell once the frozen image is drawn, for every session, also when it cannot be loaded", async () => {
    // Chromium cannot load the shell's asset addresses: the failed load still counts as drawn.
    const page = await overlay();
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("plugin:window|page_drawn").length === 1);
    await page.evaluate(() => window.__KELTO__!.invoke("start_capture", { mode: "recording" }));
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("plugin:window|page_drawn").length === 2);
    expect(await page.$(".capture-screen")).toBeNull();
    expect(await page.$(".capture-dim")).not.toBeNull();
  });

  it("shows a failure's text for 3800 ms, keeps the selection, and Escape then cancels", async () => {
    const page = await overlay("screenshot", { failures: { capture_crop: "errNoSelection" } });
    await drag(page, [100, 100], [400, 300]);
    await page.click(".capture-confirm");
    await page.waitForSelector(".capture-status");
    expect(await page.textContent(".capture-status")).toBe("Select an area first.");
    expect(await page.$(".capture-selection")).not.toBeNull();
    await page.keyboard.press("Escape");
    await page.waitForTimeout(50);
    expect((await calls(page, "cancel_capture")).length).toBe(1);
  });

  it("in recording mode steps the frame rate and starts with what the back end allows", async () => {
    const page = await overlay("recording");
    await drag(page, [200, 200], [600, 500]);
    expect(await page.$('[aria-label="Audio"]')).toBeNull();
    expect((await page.textContent(".capture-fps"))?.trim()).toBe("30");
    for (const expected of ["15", "24", "30"]) {
      await page.click(".capture-fps");
      expect((await page.textContent(".capture-fps"))?.trim()).toBe(expected);
    }
    await page.click(".capture-fps");
    await page.screenshot({ path: `${outputDir}capture-recording.png` });
    await page.click(".capture-confirm");
    await page.waitForSelector(".capture-processing");
    const [call] = await calls(page, "start_recording");
    expect(call.options).toEqual({ audio: false, fps: 15 });
  });

  it("offers the audio toggle and no frame rate when the capabilities cannot be read", async () => {
    const page = await overlay("recording", { failures: { recording_capabilities: "no" } });
    await drag(page, [200, 200], [600, 500]);
    expect(await page.$(".capture-fps")).toBeNull();
    await page.click('[aria-label="Audio"]');
    await page.click(".capture-confirm");
    await page.waitForSelector(".capture-processing");
    const [call] = await calls(page, "start_recording");
    expect(call.options).toEqual({ audio: true });
  });
});

describe("pin view", () => {
  const size = { width: 360, height: 360 };
  const picture = (id: number, dataUrl = "data:image/svg+xml;base64," + btoa('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"><rect width="40" height="30" fill="#e07040"/></svg>')) => ({
    id,
    path: `/home/kelto/Pictures/pin-${id}.png`,
    dataUrl,
    width: 40,
    height: 30,
  });

  it("shows the stored pin, answers pin_ready once, and a refocus changes nothing", async () => {
    const page = await view("pin", { state: { pinned: picture(4) } }, size);
    await page.waitForSelector(".pin-picture");
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("pin_ready").length === 1);
    expect(await calls(page, "pin_ready")).toEqual([{ id: 4 }]);
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("get_pinned_image").length >= 2);
    await page.waitForTimeout(100);
    expect((await calls(page, "pin_ready")).length).toBe(1);
    await page.hover(".pin-surface");
    await page.waitForTimeout(200);
    await page.screenshot({ path: `${outputDir}pin.png` });
  });

  it("ignores an older pin arriving after a newer one", async () => {
    const page = await view("pin", {}, size);
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("get_pinned_image").length >= 1);
    await page.evaluate(
      ([newer, older]) => {
        window.__KELTO_MOCK__.emit("pin://show", newer, "pin");
        window.__KELTO_MOCK__.emit("pin://show", older, "pin");
      },
      [picture(3), picture(2)],
    );
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("pin_ready").length === 1);
    await page.waitForTimeout(150);
    expect(await calls(page, "pin_ready")).toEqual([{ id: 3 }]);
  });

  it("toggles the zoom label, and a new pin starts at the fitted size", async () => {
    const page = await view("pin", { state: { pinned: picture(1) } }, size);
    await page.waitForSelector(".pin-picture");
    await page.click(".pin-zoom");
    await page.waitForSelector('[aria-label="Restore size"]');
    await page.evaluate((p) => window.__KELTO_MOCK__.emit("pin://show", p, "pin"), picture(2));
    await page.waitForSelector('[aria-label="Enlarge"]');
    await page.click(".pin-copy");
    await page.waitForTimeout(50);
    expect(await calls(page, "plugin:clipboard-manager|write_image")).toEqual([{ path: "/home/kelto/Pictures/pin-2.png" }]);
  });

  it("does nothing on copy before any pin, and a picture that cannot load shows the failure", async () => {
    const page = await view("pin", {}, size);
    await page.waitForSelector(".pin-loading");
    await page.click(".pin-copy", { force: true });
    await page.waitForTimeout(50);
    expect(await calls(page, "plugin:clipboard-manager|write_image")).toEqual([]);
    await page.evaluate((p) => window.__KELTO_MOCK__.emit("pin://show", p, "pin"), picture(5, "data:image/jpeg;base64,AAAA"));
    await page.waitForSelector(".pin-error");
    expect(await page.textContent(".pin-error")).toBe("The pinned image could not be displayed.");
    expect(await calls(page, "pin_ready")).toEqual([{ id: 5 }]);
  });

  it("shows a failing refresh and answers pin_ready with null", async () => {
    const page = await view("pin", { failures: { get_pinned_image: "poisoned lock: another task failed inside" } }, size);
    await page.waitForSelector(".pin-error");
    expect(await page.textContent(".pin-error")).toBe("poisoned lock: another task failed inside");
    // The first refresh and the window's focus each ask; each failure answers with null.
    const answers = await calls(page, "pin_ready");
    expect(answers.length).toBeGreaterThan(0);
    expect(answers.every((a) => a.id === null)).toBe(true);
  });
});

describe("result card", () => {
  const size = { width: 392, height: 108 };
  const hex = (value: unknown) =>
    Array.from(new TextEncoder().encode(JSON.stringify(value)), (b) => b.toString(16).padStart(2, "0")).join("");
  const card = async (info: unknown, config: MockConfig = {}) => {
    const page = await view("result-card", config, size, `&info=${hex(info)}`);
    return page;
  };
  const closed = (page: Page) => page.evaluate(() => window.__KELTO_MOCK__.closed);

  it("offers an image's next steps and copies it as an image", async () => {
    const page = await card({ path: "/home/kelto/Pictures/Kelto/Kelto-20261226-101500.png", name: "Kelto-20261226-101500.png", kind: "image", ttlMs: 8000 });
    await page.waitForSelector(".result-card");
    // This browser cannot load the shell's asset addresses, so the failed thumbnail gives way to the icon.
    await page.waitForSelector(".result-card-thumb.image svg");
    expect(await page.$(".result-card-pin")).not.toBeNull();
    await page.click(".result-card-copy-button");
    await page.waitForSelector(".result-card-message");
    await page.click(".result-card-copy-button");
    await page.waitForTimeout(50);
    expect(await page.textContent(".result-card-message")).toBe("Copied");
    expect((await calls(page, "plugin:clipboard-manager|write_image")).length).toBe(2);
    expect(await closed(page)).toBe(false);
  });

  it("for a recording has no pin, shows the film icon and copies the path as text", async () => {
    const path = "/home/kelto/Videos/Kelto/Kelto Recording 2026-12-26 10.15.00.mp4";
    const page = await card({ path, name: "x.mp4", kind: "video", ttlMs: 8000 });
    await page.waitForSelector(".result-card");
    expect(await page.$(".result-card-pin")).toBeNull();
    expect(await page.$(".result-card-thumb.video svg")).not.toBeNull();
    await page.screenshot({ path: `${outputDir}result-card-video.png` });
    await page.click(".result-card-copy-button");
    await page.waitForSelector(".result-card-message");
    expect(await calls(page, "plugin:clipboard-manager|write_text")).toEqual([{ text: path }]);
  });

  it("shows the pictures icon for an image it cannot preview", async () => {
    const page = await card({ path: "/p/photo.heic", name: "photo.heic", kind: "image" });
    await page.waitForSelector(".result-card");
    expect(await page.$(".result-card-thumb img")).toBeNull();
    await page.screenshot({ path: `${outputDir}result-card-image.png` });
  });

  it.each([
    ["sends the file to the home window's share panel", ".result-card-send", "plugin:event|emit_to"],
    ["edits the file", ".result-card-open", "open_in_editor"],
    ["shows the file in its folder", ".result-card-reveal", "reveal_file"],
  ])("%s and closes", async (_name, button, command) => {
    const path = "/home/kelto/Pictures/Kelto/Kelto-1.png";
    const page = await card({ path, name: "Kelto-1.png", kind: "image" }, { files: { [path]: {} } });
    await page.waitForSelector(".result-card");
    await page.click(button);
    await page.waitForFunction(() => window.__KELTO_MOCK__.closed);
    const [call] = await calls(page, command);
    if (command === "plugin:event|emit_to") {
      expect(call).toEqual({ target: "main", event: "app://send-files", payload: { paths: [path] } });
    } else {
      expect(call).toEqual({ path });
    }
  });

  it("closes by its fuse, also when its info is invalid", async () => {
    const short = await card({ path: "/p/a.png", kind: "image", ttlMs: 1500 });
    await short.waitForTimeout(400);
    expect(await closed(short)).toBe(false);
    await short.waitForFunction(() => window.__KELTO_MOCK__.closed, undefined, { timeout: 3000 });
    const zero = await card({ path: "/p/a.png", kind: "image", ttlMs: 0 });
    await zero.waitForFunction(() => window.__KELTO_MOCK__.closed, undefined, { timeout: 1000 });
    const invalid = await view("result-card", {}, size, "&info=abc");
    expect(await invalid.$(".result-card")).toBeNull();
  });

  it("closes 2.5 s after the pointer leaves it", async () => {
    const page = await card({ path: "/p/a.png", kind: "image", ttlMs: 8000 });
    await page.waitForSelector(".result-card");
    await page.mouse.move(200, 50);
    await page.mouse.move(0, 0);
    await page.waitForTimeout(2200);
    expect(await closed(page)).toBe(false);
    await page.waitForFunction(() => window.__KELTO_MOCK__.closed, undefined, { timeout: 1500 });
  });
});
