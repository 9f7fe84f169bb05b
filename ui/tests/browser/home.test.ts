import type { BrowserContext, Page } from "playwright-core";
import { afterEach, describe, expect, inject, it } from "vitest";
import { mockedContext, openPage, usePageServer, type MockConfig } from "./harness";

const suite = usePageServer(inject("productDir"));

const pictures = "/home/kelto/Pictures";
const png = (name: string) => `${pictures}/${name}.png`;
const minute = 60_000;
const entry = (path: string, kind: string, at: number, pinned = false) => ({ path, kind, at, pinned });

let opened: BrowserContext[] = [];
afterEach(async () => {
  await Promise.all(opened.map((context) => context.close()));
  opened = [];
});

interface Home {
  page: Page;
  context: BrowserContext;
  errors: string[];
}

/** The home window in the shell (the mock back end), settled after its mount requests. */
async function openHome(config: MockConfig = {}, setup?: (context: BrowserContext) => Promise<unknown>): Promise<Home> {
  const state = { ...config.state, settings: { setupReviewed: true, language: "en", ...(config.state?.settings as object) } };
  const context = await mockedContext(suite.browser, { ...config, state });
  opened.push(context);
  await setup?.(context);
  const { page, errors } = await openPage(context, `${suite.origin}/index.html?view=main`);
  await page.setViewportSize({ width: 1080, height: 720 });
  await page.waitForSelector(".home");
  await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("history_list").length + window.__KELTO_MOCK__.callsOf("history_import").length > 0);
  return { page, context, errors };
}

const calls = (page: Page, command: string) =>
  page.evaluate((name) => window.__KELTO_MOCK__.callsOf(name), command);

const argsOf = async (page: Page, command: string) => (await calls(page, command)).map((call) => call.args);

/** The centre of an element, in CSS pixels (the tests run at a device pixel ratio of 1). */
async function centreOf(page: Page, selector: string, dx = 0, dy = 0) {
  const box = (await page.locator(selector).boundingBox())!;
  return { x: box.x + box.width / 2 + dx, y: box.y + box.height / 2 + dy };
}

async function edgesOf(page: Page, selector: string) {
  const box = (await page.locator(selector).boundingBox())!;
  return { left: box.x, top: box.y, right: box.x + box.width, bottom: box.y + box.height };
}

/** A native file-drag event of the web view, as the shell delivers it to this page only. */
function native(page: Page, type: "enter" | "over" | "drop" | "leave", payload: unknown = null) {
  return page.evaluate(
    ([name, body]) => window.__KELTO_MOCK__.emit(name, body, window.__KELTO_MOCK__.label),
    [`kelto://drag-${type}`, payload] as const,
  );
}

async function nativeDrop(page: Page, paths: string[], point: { x: number; y: number }) {
  await native(page, "enter", { paths, position: point });
  await native(page, "over", { position: point });
  await native(page, "drop", { paths, position: point });
}

const button = (target: string) => `.home-primary-actions [data-target="${target}"]`;
const toast = (page: Page) => page.locator(".main-toast");

/** Makes one command answer only after `ms`, so that its action stays running meanwhile. */
function slowDown(page: Page, command: string, ms: number) {
  return page.evaluate(
    ([name, delay]) => {
      const shell = window.__KELTO__ as { invoke(c: string, a: unknown): Promise<unknown> };
      const original = shell.invoke.bind(shell);
      shell.invoke = (c, a) =>
        c === name ? new Promise((resolve) => setTimeout(resolve, delay)).then(() => original(c, a)) : original(c, a);
    },
    [command, ms] as const,
  );
}

describe("the home bar", () => {
  it("shows the three actions with their shortcuts and the settings toggle", async () => {
    const { page, errors } = await openHome();
    const bar = await page.evaluate(() =>
      [...document.querySelectorAll(".home-bar-actions > .ui-button")].map((el) => ({
        text: el.querySelector("span")?.textContent ?? null,
        kbd: el.querySelector("kbd")?.textContent ?? null,
        title: el.getAttribute("title"),
        label: el.getAttribute("aria-label"),
      })),
    );
    expect(bar).toEqual([
      { text: "Full screen", kbd: "Alt+Shift+4", title: "Capture the full screen (Alt+Shift+4)", label: null },
      { text: "Capture area", kbd: "Alt+Shift+2", title: "Capture area (Alt+Shift+2)", label: null },
      { text: "Record area", kbd: "Alt+Shift+3", title: "Record area (Alt+Shift+3)", label: null },
      { text: null, kbd: null, title: "Settings", label: "Settings" },
    ]);
    expect(await page.locator(".home-brand").textContent()).toBe("KeltoYour Files");
    const settings = page.getByRole("button", { name: "Settings" });
    await settings.click();
    await page.locator(".home-settings.is-open").waitFor();
    expect(await settings.getAttribute("data-active")).toBe("true");
    // The open sheet covers the bar's right end; its own close button closes it.
    await page.locator(".home-settings").getByRole("button", { name: "Close" }).click();
    await page.locator(".home-settings:not(.is-open)").waitFor({ state: "attached" });
    expect(await settings.getAttribute("data-active")).toBeNull();
    expect(errors).toEqual([]);
  });

  it("starts captures and recordings, and shows a failure in the current language for 3.8 s", async () => {
    const { page } = await openHome({ failures: { start_capture: "errNoMonitor" } });
    await page.getByRole("button", { name: "Record area" }).click();
    await toast(page).getByText("No display was found for this capture.").waitFor();
    const shownAt = Date.now();
    expect(await argsOf(page, "start_capture")).toEqual([{ mode: "recording" }]);
    // A newer toast replaces it at once and keeps its own full time.
    await page.waitForTimeout(1500);
    await page.evaluate(() => window.__KELTO_MOCK__.emit("app://error", "errCaptureInterrupted"));
    const replacement = toast(page).getByText("Capture was interrupted.");
    await replacement.waitFor();
    const replacedAt = Date.now();
    expect(await toast(page).count()).toBe(1);
    await page.waitForTimeout(Math.max(0, shownAt + 3800 + 300 - Date.now()));
    expect(await replacement.isVisible()).toBe(true);
    await toast(page).waitFor({ state: "detached" });
    // Its own 3.8 s, not what was left of the first one (about 2.3 s); the margin is for a slow machine.
    expect(Date.now() - replacedAt).toBeGreaterThanOrEqual(3300);
  });

  it("ignores a second click while an action runs and shows an unknown command as an error", async () => {
    const { page } = await openHome({ failures: { start_capture: "Command start_capture not found" } });
    await slowDown(page, "capture_fullscreen", 700);
    await page.getByRole("button", { name: "Full screen" }).click();
    await page.locator('[data-action="fullscreen"] .spin').waitFor();
    await page.getByRole("button", { name: "Capture area" }).click();
    await page.locator('[data-action="fullscreen"] .spin').waitFor({ state: "detached" });
    expect(await calls(page, "start_capture")).toHaveLength(0);
    await page.getByRole("button", { name: "Capture area" }).click();
    await toast(page).getByText("Command start_capture not found").waitFor();
    expect(await argsOf(page, "start_capture")).toEqual([{ mode: "screenshot" }]);
    expect(await calls(page, "capture_fullscreen")).toHaveLength(1);
  });

  it("takes the files of the dialog to the ring, and a cancelled dialog does nothing", async () => {
    const { page } = await openHome({ dialogResult: [png("a"), png("b")] });
    await page.getByRole("button", { name: "File tools" }).click();
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("show_files_in_radial").length === 1);
    expect(await argsOf(page, "show_files_in_radial")).toEqual([{ files: [png("a"), png("b")], mode: "tools" }]);
    expect(await argsOf(page, "plugin:dialog|open")).toEqual([{ multiple: true, directory: false, filters: [] }]);

    const cancelled = await openHome();
    await cancelled.page.getByRole("button", { name: "Convert files" }).click();
    await cancelled.page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("plugin:dialog|open").length === 1);
    await cancelled.page.waitForTimeout(100);
    expect(await calls(cancelled.page, "show_files_in_radial")).toHaveLength(0);
    expect(await toast(cancelled.page).count()).toBe(0);
  });
});

describe("drops on the big buttons", () => {
  it.each([
    ["formats", "formats"],
    ["tools", "tools"],
  ])("two PNGs dropped on %s open the ring in that mode", async (target, mode) => {
    const { page } = await openHome();
    await nativeDrop(page, [png("a"), png("b")], await centreOf(page, button(target)));
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("show_files_in_radial").length === 1);
    expect(await argsOf(page, "show_files_in_radial")).toEqual([{ files: [png("a"), png("b")], mode }]);
  });

  it("greys the targets that refuse a PNG and a .doc and tells the shell while over them", async () => {
    const { page } = await openHome();
    const paths = [png("a"), "/home/kelto/Documents/letter.doc"];
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("set_drop_refusal").length > 0);
    await page.waitForTimeout(100);
    // The sends of the mount (once, or twice where the development build mounts twice) are all false.
    const atMount = (await argsOf(page, "set_drop_refusal")).map((args) => args.refused);
    expect(new Set(atMount)).toEqual(new Set([false]));
    const refusals = async () => [false, ...(await argsOf(page, "set_drop_refusal")).slice(atMount.length).map((args) => args.refused)];

    await native(page, "enter", { paths, position: await centreOf(page, ".home-drop h1") });
    await page.locator(`${button("formats")}.is-drop-unavailable:disabled`).waitFor();
    expect(await page.locator(`${button("ocr")}.is-drop-unavailable:disabled`).count()).toBe(1);
    expect(await page.locator(`${button("tools")}.is-drop-candidate:not(:disabled)`).count()).toBe(1);
    expect(await page.locator(".home-primary-actions.has-drop-target").count()).toBe(1);
    await expect.poll(refusals).toEqual([false, true]);
    const styles = await page.locator(button("ocr")).evaluate((el) => {
      const s = getComputedStyle(el);
      return [s.pointerEvents, s.boxShadow, s.transform];
    });
    expect(styles).toEqual(["none", "none", "none"]);

    await native(page, "over", { position: await centreOf(page, button("tools")) });
    await page.locator(`${button("tools")}.is-drop-target`).waitFor();
    await expect.poll(refusals).toEqual([false, true, false]);
    await native(page, "over", { position: await centreOf(page, button("formats")) });
    await expect.poll(refusals).toEqual([false, true, false, true]);
    expect(await page.locator(".is-drop-target").count()).toBe(0);

    await native(page, "drop", { paths, position: await centreOf(page, button("formats")) });
    await page.locator(".home-primary-actions:not(.has-drop-target)").waitFor();
    await expect.poll(refusals).toEqual([false, true, false, true, false]);
    expect(await calls(page, "show_files_in_radial")).toHaveLength(0);
    expect(await calls(page, "open_in_editor")).toHaveLength(0);
  });

  it("opens the first of three images in the editor and asks it to read the text 450 ms later", async () => {
    const { page, context } = await openHome();
    const { page: editor } = await openPage(context, `${suite.origin}/index.html?view=editor`);
    const images = [png("one"), png("two"), png("three")];
    await nativeDrop(page, images, await centreOf(page, button("ocr")));
    await editor.waitForFunction(() => window.__KELTO_MOCK__.events.some((e) => e.name === "editor://run-ocr"), null, {
      timeout: 5000,
    });
    const [open] = await calls(page, "open_in_editor");
    expect(open.args).toEqual({ path: png("one") });
    expect(await calls(page, "open_in_editor")).toHaveLength(1);
    const runOcr = await editor.evaluate(() => window.__KELTO_MOCK__.events.find((e) => e.name === "editor://run-ocr")!);
    expect(runOcr.payload).toEqual({});
    expect(runOcr.at - open.at).toBeGreaterThanOrEqual(450);
    expect(await argsOf(page, "plugin:event|emit_to")).toEqual([{ target: "editor", event: "editor://run-ocr", payload: {} }]);
    // The home page itself hears nothing: the event goes to the editor's window alone.
    expect(await page.evaluate(() => window.__KELTO_MOCK__.events.some((e) => e.name === "editor://run-ocr"))).toBe(false);
  });

  it("counts a drop 8 px beside a button or 11 px above it, and not one on the title", async () => {
    const { page } = await openHome();
    const formats = await edgesOf(page, button("formats"));
    const ocr = await edgesOf(page, button("ocr"));
    await nativeDrop(page, [png("a")], { x: formats.right + 8, y: (formats.top + formats.bottom) / 2 });
    await nativeDrop(page, [png("b")], { x: (ocr.left + ocr.right) / 2, y: ocr.top - 11 });
    await nativeDrop(page, [png("c")], await centreOf(page, ".home-drop h1"));
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("open_in_editor").length === 1);
    await page.waitForTimeout(200);
    expect(await argsOf(page, "show_files_in_radial")).toEqual([{ files: [png("a")], mode: "formats" }]);
    expect(await argsOf(page, "open_in_editor")).toEqual([{ path: png("b") }]);
  });

  it("shows a failed drop's error and clears the highlight when the drop is cancelled", async () => {
    const { page } = await openHome({ failures: { show_files_in_radial: "Error: errNoMonitor" } });
    await nativeDrop(page, [png("a")], await centreOf(page, button("tools")));
    await toast(page).getByText("No display was found for this capture.").waitFor();
    await native(page, "enter", { paths: [png("a")], position: await centreOf(page, button("tools")) });
    await page.locator(`${button("tools")}.is-drop-target`).waitFor();
    await page.evaluate(() => window.__KELTO_MOCK__.emit("drop://cancelled"));
    await page.locator(".home-primary-actions:not(.has-drop-target)").waitFor();
  });
});

describe("the alerts", () => {
  it("offers to reclaim dead shortcuts and hides the alert once they are live", async () => {
    const dead = { live: false, hotkeys: ["Alt+Shift+2", "Alt+Shift+3", "Alt+Shift+4"], others: [] };
    const { page } = await openHome({ replies: { hotkey_status: dead } });
    const alert = page.locator(".home-alerts [role=alert]");
    await alert.getByText("Kelto could not register these shortcuts", { exact: false }).waitFor();
    await alert.getByRole("button", { name: "Quit other Kelto copies and reclaim the shortcuts" }).click();
    await alert.waitFor({ state: "detached" });
    const [quit] = await calls(page, "quit_other_instances");
    const [reclaim] = await calls(page, "reclaim_hotkeys");
    expect(reclaim.at - quit.at).toBeGreaterThanOrEqual(900);
  });

  it("shows an available update and opens the sheet on its updates tab", async () => {
    const status = { state: "available", availableVersion: "0.2.0", currentVersion: "0.1.16" };
    const { page } = await openHome({ state: { updateStatus: status } });
    const banner = page.locator(".home-alerts [role=status]");
    await banner.getByText("Kelto 0.2.0 is available.").waitFor();
    await banner.getByRole("button", { name: "Open software updates" }).click();
    await page.locator('.home-settings.is-open[data-tab="updates"]').waitFor();
    expect(await page.locator(".home-settings h2").textContent()).toBe("Updates");
  });

  it("moves the relative times on every 30 s, and reads the shortcuts again at once when shown", async () => {
    const history = [entry(png("fresh"), "image", Date.now() - 40_000)];
    const { page } = await openHome({ state: { history } }, (context) => context.clock.install());
    await page.clock.runFor(200);
    const when = () => page.locator(".home-recent small").textContent();
    expect(await when()).toBe(`Just now · ${pictures}`);
    const count = async () => (await calls(page, "hotkey_status")).length;
    const before = await count();
    const setHidden = (hidden: boolean) =>
      page.evaluate((value) => {
        Object.defineProperty(document, "hidden", { configurable: true, get: () => value });
        document.dispatchEvent(new Event("visibilitychange"));
      }, hidden);
    await page.clock.runFor(30_100);
    expect(await count()).toBe(before + 1);
    expect(await when()).toBe(`1m ago · ${pictures}`);
    await setHidden(true);
    await page.clock.runFor(65_000);
    expect(await count()).toBe(before + 1);
    await setHidden(false);
    await page.clock.runFor(50);
    expect(await count()).toBe(before + 2);
  });
});

describe("the hosted panels", () => {
  it("closes the share panel first on Escape, then the sheet", async () => {
    const { page } = await openHome();
    await page.getByRole("button", { name: "Settings" }).click();
    await page.locator(".home-settings.is-open").waitFor();
    await page.evaluate((paths) => window.__KELTO_MOCK__.emit("app://send-files", { paths }), [png("a")]);
    await page.getByRole("dialog", { name: "Send to a device" }).getByText("a.png").waitFor();
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Send to a device" }).waitFor({ state: "detached" });
    expect(await page.locator(".home-settings.is-open").count()).toBe(1);
    await page.keyboard.press("Escape");
    await page.locator(".home-settings.is-open").waitFor({ state: "detached" });
  });

  it("shows the setup checklist when the setup was not reviewed, and stores its dismissal", async () => {
    const { page } = await openHome({ state: { settings: { setupReviewed: false } } });
    await page.getByRole("dialog", { name: "Before you start" }).waitFor();
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Before you start" }).waitFor({ state: "detached" });
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("set_setup_reviewed").length === 1);
    expect(await argsOf(page, "set_setup_reviewed")).toEqual([{ reviewed: true }]);
  });
});


describe("the recent list", () => {
  it("searches file names above three entries only and says when nothing matches", async () => {
    const now = Date.now();
    const history = [
      // Well under a minute, so that a slow start of the page cannot make it "1m ago".
      entry(`${pictures}/PNG folder/notes.txt`, "text", now - 20_000),
      entry(png("shot"), "image", now - 61 * minute),
      entry("/home/kelto/Videos/clip.mp4", "video", now + 5 * minute),
      entry("/home/kelto/report.pdf", "file", now - 3 * minute),
    ];
    const { page } = await openHome({ state: { history } });
    const card = page.locator(".home-card-recent");
    await card.locator(".home-recent").nth(3).waitFor();
    expect(await card.locator(".home-card-count").textContent()).toBe("4 items");
    expect(await card.locator(".home-recent small").allTextContents()).toEqual([
      `Just now · ${pictures}/PNG folder`,
      `1h ago · ${pictures}`,
      "Just now · /home/kelto/Videos",
      "3m ago · /home/kelto",
    ]);
    const search = card.getByPlaceholder("Search recent files");
    await search.fill("PNG");
    await expect.poll(() => card.locator(".home-recent strong").allTextContents()).toEqual(["shot.png"]);
    expect(await card.locator(".home-card-count").textContent()).toBe("1 item");
    await search.fill("  nothing here ");
    await card.locator(".home-empty").getByText("Nothing matches “nothing here”.").waitFor();
    expect(await card.locator(".home-card-count").textContent()).toBe("0 items");

    await page.evaluate(() => window.__KELTO_MOCK__.emit("history://changed", []));
    await card.locator(".home-empty").getByText("Screenshots, recordings and converted files will show up here.").waitFor();
    expect(await card.locator(".home-card-count").textContent()).toBe("Nothing yet");
    expect(await card.getByRole("button", { name: "Clear" }).count()).toBe(0);
    const three = history.slice(0, 3);
    await page.evaluate((list) => window.__KELTO_MOCK__.emit("history://changed", list), three);
    await card.locator(".home-recent").nth(2).waitFor();
    expect(await card.getByPlaceholder("Search recent files").count()).toBe(0);
  });

  it("offers pin only for images, keeps favourites through clearing and forgets an item", async () => {
    const now = Date.now();
    const history = [
      entry(png("kept"), "image", now - minute, true),
      entry(png("plain"), "image", now - 2 * minute),
      entry("/home/kelto/scan.heif", "image", now - 3 * minute),
      entry("/home/kelto/clip.mp4", "video", now - 4 * minute),
    ];
    const { page } = await openHome({ state: { history } });
    const items = page.locator(".home-recent");
    await items.nth(3).waitFor();
    const pinButtons = await items.evaluateAll((els) => els.map((el) => el.querySelector('[aria-label="Pin"]') !== null));
    expect(pinButtons).toEqual([true, true, true, false]);
    // heif is an image without a thumbnail: the image icon stands in.
    expect(await items.nth(2).locator(".home-recent-icon img").count()).toBe(0);
    expect(await items.nth(0).locator(".home-recent-favorite").count()).toBe(1);

    await items.nth(1).hover();
    await items.nth(1).getByRole("button", { name: "Keep at the top" }).click();
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("history_set_pinned").length === 1);
    expect(await argsOf(page, "history_set_pinned")).toEqual([{ path: png("plain"), pinned: true }]);
    await items.nth(1).locator(".is-pinned, [aria-pressed=true]").first().waitFor();

    await items.nth(3).hover();
    await items.nth(3).getByRole("button", { name: "Remove from Recent" }).click();
    await expect.poll(() => items.count()).toBe(3);

    await page.getByRole("button", { name: "Clear", exact: true }).click();
    await expect.poll(() => page.locator(".home-recent strong").allTextContents()).toEqual(["kept.png", "plain.png"]);

    await items.nth(0).hover();
    await items.nth(0).getByRole("button", { name: "Pin", exact: true }).click();
    await items.nth(0).hover();
    await items.nth(0).getByRole("button", { name: "Show in folder" }).click();
    await items.nth(0).locator(".home-recent-main").click();
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("open_in_editor").length === 1);
    expect(await argsOf(page, "pin_image")).toEqual([{ path: png("kept") }]);
    expect(await argsOf(page, "reveal_file")).toEqual([{ path: png("kept") }]);
    expect(await argsOf(page, "open_in_editor")).toEqual([{ path: png("kept") }]);
  });

  it("hands a stored local list over to the back end once, keeping only entries with a path", async () => {
    const stored = [{ path: png("old"), kind: "file", at: 1, pinned: true }, { kind: "file" }, { path: "" }];
    const { page } = await openHome({}, (context) =>
      context.addInitScript(`localStorage.setItem("kelto.recent", ${JSON.stringify(JSON.stringify(stored))});`),
    );
    await page.locator(".home-recent").getByText("old.png").waitFor();
    expect(await argsOf(page, "history_import")).toEqual([{ entries: [{ path: png("old"), kind: "file", at: 1, pinned: true }] }]);
    expect(await page.evaluate(() => localStorage.getItem("kelto.recent"))).toBeNull();
  });

  it("keeps the list in local storage outside the shell, favourites included in clearing", async () => {
    const context = await suite.browser.newContext({ viewport: { width: 1080, height: 720 } });
    opened.push(context);
    const stored = [
      { path: "/kelto-icon.png", kind: "image", at: Date.now(), pinned: true },
      { path: "/home/kelto/notes.txt", kind: "file", at: Date.now() },
    ];
    await context.addInitScript(
      `if (location.search.includes("view=main") && !sessionStorage.getItem("seeded")) { sessionStorage.setItem("seeded", "1"); localStorage.setItem("kelto.recent", ${JSON.stringify(JSON.stringify(stored))}); }`,
    );
    const { page, errors } = await openPage(context, `${suite.origin}/index.html?view=main`);
    await page.locator(".home-recent").nth(1).waitFor();
    // Outside the shell a local path is the picture's own address.
    expect(await page.locator(".home-recent-icon img").first().getAttribute("src")).toBe("/kelto-icon.png");

    // Another window of the page changes the list: this one follows.
    const other = await context.newPage();
    await other.goto(`${suite.origin}/index.html?view=editor`);
    await other.evaluate(() => {
      const list = JSON.parse(localStorage.getItem("kelto.recent")!);
      localStorage.setItem("kelto.recent", JSON.stringify([{ path: "/home/kelto/new.md", kind: "file", at: Date.now() }, ...list]));
    });
    await page.locator(".home-recent strong").first().getByText("new.md").waitFor();

    await page.getByRole("button", { name: "Clear", exact: true }).click();
    await page.locator(".home-empty").waitFor();
    expect(await page.evaluate(() => localStorage.getItem("kelto.recent"))).toBe("[]");

    // The bar's actions have no back end to reach here and end in their failure toast.
    await page.getByRole("button", { name: "Full screen" }).click();
    await toast(page).getByText("capture_fullscreen needs the desktop shell.").waitFor();
    expect(errors).toEqual([]);
  });
});

describe("dragging a recent item", () => {
  /** Starts a drag of the item in the page, the way the browser would, and returns what it offered. */
  function startDrag(page: Page, index: number) {
    return page.evaluate((at) => {
      const item = document.querySelectorAll(".home-recent")[at];
      const transfer = new DataTransfer();
      const images: Array<[string, number, number]> = [];
      const setDragImage = transfer.setDragImage.bind(transfer);
      transfer.setDragImage = (image, x, y) => {
        images.push([(image as HTMLElement).className, x, y]);
        setDragImage(image, x, y);
      };
      (window as unknown as { dragTransfer: DataTransfer }).dragTransfer = transfer;
      item.dispatchEvent(new DragEvent("dragstart", { bubbles: true, dataTransfer: transfer }));
      return {
        types: [...transfer.types],
        data: Object.fromEntries([...transfer.types].map((type) => [type, transfer.getData(type)])),
        images,
        ghost: document.querySelector(".file-drag-ghost")?.textContent ?? null,
      };
    }, index);
  }

  function pageEvent(page: Page, type: "dragover" | "drop" | "dragend", point: { x: number; y: number }, index = 0) {
    return page.evaluate(
      ([kind, x, y, at]) => {
        const transfer = (window as unknown as { dragTransfer: DataTransfer }).dragTransfer;
        const target =
          kind === "dragend" ? document.querySelectorAll(".home-recent")[at] : document.elementFromPoint(x, y) ?? document.body;
        target.dispatchEvent(new DragEvent(kind, { bubbles: true, cancelable: true, clientX: x, clientY: y, dataTransfer: transfer }));
      },
      [type, point.x, point.y, index] as const,
    );
  }

  const history = [
    { path: "/home/kelto/a b/x:y.png", kind: "image", at: Date.now(), pinned: false },
    { path: "/home/kelto/notes.txt", kind: "text", at: Date.now(), pinned: false },
  ];

  it("offers exactly its file URI and path, with the ghost as the drag image", async () => {
    const { page } = await openHome({ state: { history } });
    await page.locator(".home-recent").nth(1).waitFor();
    const offered = await startDrag(page, 0);
    expect(offered.types).toEqual(["text/uri-list", "text/plain"]);
    expect(offered.data).toEqual({ "text/uri-list": "file:///home/kelto/a%20b/x:y.png", "text/plain": "/home/kelto/a b/x:y.png" });
    expect(offered.images).toEqual([["file-drag-ghost", 60, 60]]);
    // Its thumbnail could not be loaded here, so the ghost shows the extension.
    expect(offered.ghost).toBe("pngx:y.png");
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("stand_down_radial").length === 1);
    await page.waitForFunction(() => document.querySelector(".file-drag-ghost") === null);
    const text = await startDrag(page, 1);
    expect(text.ghost).toBe("txtnotes.txt");
  });

  it("lands once on OCR when both the page's drop and the native drop arrive", async () => {
    const { page } = await openHome({ state: { history } });
    await page.locator(".home-recent").nth(1).waitFor();
    await startDrag(page, 0);
    const ocr = await centreOf(page, button("ocr"));
    await pageEvent(page, "dragover", ocr);
    await page.locator(`${button("ocr")}.is-drop-target`).waitFor();
    await pageEvent(page, "drop", ocr);
    await native(page, "drop", { paths: [history[0].path], position: ocr });
    await pageEvent(page, "dragend", ocr);
    await page.waitForTimeout(600);
    expect(await argsOf(page, "open_in_editor")).toEqual([{ path: history[0].path }]);
  });

  it("lands on the target under the last drag point when the drag end reports (0, 0)", async () => {
    const { page } = await openHome({ state: { history } });
    await page.locator(".home-recent").nth(1).waitFor();
    await startDrag(page, 1);
    const formats = await centreOf(page, button("formats"));
    await pageEvent(page, "dragover", formats);
    // A text file converts, so "Convert files" takes it; OCR refuses it.
    await page.locator(`${button("ocr")}.is-drop-unavailable`).waitFor();
    await pageEvent(page, "dragend", { x: 0, y: 0 }, 1);
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("show_files_in_radial").length === 1);
    expect(await argsOf(page, "show_files_in_radial")).toEqual([{ files: [history[1].path], mode: "formats" }]);
  });

  it("does nothing when released outside the window", async () => {
    const { page } = await openHome({ state: { history } });
    await page.locator(".home-recent").nth(1).waitFor();
    await startDrag(page, 0);
    await pageEvent(page, "dragover", await centreOf(page, button("tools")));
    await pageEvent(page, "dragend", { x: -20, y: 300 });
    await page.waitForTimeout(600);
    expect(await calls(page, "show_files_in_radial")).toHaveLength(0);
    expect(await page.locator(".home-primary-actions.has-drop-target").count()).toBe(0);
  });
});
