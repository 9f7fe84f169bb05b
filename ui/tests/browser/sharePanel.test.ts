import { mkdir } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import type { BrowserContext, Page } from "playwright-core";
import { afterEach, beforeAll, describe, expect, inject, it } from "vitest";
import { mockedContext, openPage, usePageServer, type MockConfig } from "./harness";

const outputDir = fileURLToPath(new URL("../../test-output/", import.meta.url));
const suite = usePageServer(inject("productDir"));

const docs = "/home/kelto/Documents";
const report = `${docs}/quarterly report.pdf`;
const photo = "/home/kelto/Pictures/tangerine tree.png";
const notes = `${docs}/meeting notes.txt`;
const desk = { id: "peer-desk", name: "studio-desktop", platform: "linux", address: "10.77.0.2:53318" };
const mac = { id: "peer-mac", name: "Ada's MacBook", platform: "macos", address: "10.77.0.3:53318" };
const win = { id: "peer-win", name: "OFFICE-PC", platform: "windows", address: "10.77.0.4:53318" };

let opened: BrowserContext[] = [];
afterEach(async () => {
  await Promise.all(opened.map((context) => context.close()));
  opened = [];
});

beforeAll(async () => {
  await mkdir(outputDir, { recursive: true });
});

const panel = (page: Page) => page.getByRole("dialog", { name: /Send to a device|发送到设备/ });

async function context(config: MockConfig, lang: "en" | "zh") {
  const state = { ...config.state, settings: { setupReviewed: true, language: lang } };
  const made = await mockedContext(suite.browser, { ...config, state }, { viewport: { width: 1080, height: 720 } });
  await made.addInitScript(`localStorage.setItem("kelto.lang", ${JSON.stringify(lang)});`);
  opened.push(made);
  return made;
}

/** The home window with the share panel opened for `paths`, as a result card's send does. */
async function openPanel(paths: string[], config: MockConfig = {}, lang: "en" | "zh" = "en", clock = false) {
  const made = await context(config, lang);
  const page = await made.newPage();
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  if (clock) await page.clock.install();
  await page.goto(`${suite.origin}/index.html?view=main`);
  await page.waitForSelector(".home");
  await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("history_list").length + window.__KELTO_MOCK__.callsOf("history_import").length > 0);
  // With a clock the panel opens on paused time, so that only the test moves it on.
  if (clock) await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
  await page.evaluate((list) => window.__KELTO_MOCK__.emit("app://send-files", { paths: list }, "main"), paths);
  if (clock) await page.clock.runFor(20);
  await panel(page).waitFor();
  return { page, errors };
}

const shoot = (page: Page, name: string) => page.screenshot({ path: `${outputDir}${name}`, animations: "disabled" });
const sends = (page: Page) =>
  page.evaluate(() => window.__KELTO_MOCK__.callsOf("share_send").map((call) => call.args));
const emit = (page: Page, name: string, payload: unknown) =>
  page.evaluate(([n, p]) => window.__KELTO_MOCK__.emit(n as string, p, "main"), [name, payload] as const);
const card = (page: Page, name: string) => page.locator(".share-peer", { hasText: name });
const cardsEnabled = (page: Page) => page.$$eval(".share-peer", (els) => els.map((el) => !(el as HTMLButtonElement).disabled));

describe("the share panel", () => {
  it("shows no Select all for one file and counts 1 of 1", async () => {
    const { page, errors } = await openPanel([report], { state: { peers: [desk] } });
    await card(page, "studio-desktop").waitFor();
    expect(await page.textContent(".share-count")).toBe("1 of 1 selected");
    expect(await page.locator(".share-select-all").count()).toBe(0);
    expect(await page.getAttribute(".share-file-row", "title")).toBe(report);
    expect(await page.textContent(".share-file-name")).toBe("quarterly report.pdf");
    expect(await page.textContent(".share-file-folder")).toBe(docs);
    expect(errors).toEqual([]);
  });

  it("disables every card when nothing is selected, and enables them when one file is ticked again", async () => {
    const { page } = await openPanel([report, photo, notes], { state: { peers: [desk, mac] } });
    await card(page, "Ada's MacBook").waitFor();
    expect(await page.textContent(".share-count")).toBe("3 of 3 selected");
    await page.click(".share-select-all");
    expect(await page.textContent(".share-count")).toBe("0 of 3 selected");
    expect(await cardsEnabled(page)).toEqual([false, false]);
    await page.locator(".share-file-row", { hasText: "meeting notes.txt" }).click();
    expect(await cardsEnabled(page)).toEqual([true, true]);
    await page.locator(".share-file-row", { hasText: "quarterly report.pdf" }).click();
    expect(await page.textContent(".share-count")).toBe("2 of 3 selected");
    // A ticked file joins the selection at its end, and the send keeps that order.
    await card(page, "studio-desktop").click();
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("share_send").length === 1);
    expect(await sends(page)).toEqual([{ peerId: desk.id, paths: [notes, report] }]);
  });

  it("sends the whole selection for a dragged selected row and only the row for an unselected one", async () => {
    const { page } = await openPanel([report, photo, notes], {
      state: { peers: [desk] },
      failures: { share_send: "share-timeout" },
    });
    await card(page, "studio-desktop").waitFor();
    await page.locator(".share-file-row", { hasText: "meeting notes.txt" }).click();
    await page.locator(".share-file-row", { hasText: "quarterly report.pdf" }).dragTo(card(page, "studio-desktop"));
    await page.waitForSelector(".share-error");
    expect(await page.textContent(".share-error")).toBe("No answer from studio-desktop, so 2 files was not sent.");
    await page.locator(".share-file-row", { hasText: "meeting notes.txt" }).dragTo(card(page, "studio-desktop"));
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("share_send").length === 2);
    expect(await sends(page)).toEqual([
      { peerId: desk.id, paths: [report, photo] },
      { peerId: desk.id, paths: [notes] },
    ]);
    await page.waitForFunction(() => document.querySelector(".share-error")?.textContent?.includes("meeting notes.txt"));
    expect(await page.locator(".share-peer.is-drop-target").count()).toBe(0);
  });

  it.each(["en", "zh"] as const)("waits for the answer, follows the transfer, and closes with a toast after two files (%s)", async (lang) => {
    const files = { [report]: { size: 3 * 1024 * 1024 }, [photo]: { size: 1024 } };
    const { page, errors } = await openPanel([report, photo], { state: { peers: [desk, mac, win] }, files }, lang);
    await card(page, "OFFICE-PC").waitFor();
    await shoot(page, `share-panel-peers-${lang}.png`);
    await page.evaluate(() => window.__KELTO_MOCK__.hold("share_send"));
    await card(page, "studio-desktop").click();
    await page.waitForSelector(".share-progress");
    expect(await page.textContent(".share-progress")).toBe(
      lang === "en" ? "Waiting for studio-desktop to accept…" : "正在等待 studio-desktop 接收…",
    );
    // Busy: the other cards, the rows, the close button and the search button are off.
    expect(await cardsEnabled(page)).toEqual([true, false, false]);
    expect(await page.isDisabled(".share-close")).toBe(true);
    expect(await page.isDisabled(".share-refresh")).toBe(true);
    await page.click(".share-backdrop", { position: { x: 10, y: 10 } });
    await shoot(page, `share-panel-waiting-${lang}.png`);
    const sending = { transferId: "t1", fileName: "quarterly report.pdf", peerName: "studio-desktop", sent: 1024 * 1024, total: 3 * 1024 * 1024, state: "sending", path: null };
    await emit(page, "share://transfer", sending);
    await page.waitForSelector(".share-progress-bytes");
    expect(await page.textContent(".share-progress-bytes")).toBe("1.0 MB / 3.0 MB");
    expect(await page.getAttribute(".share-bar", "aria-valuenow")).toBe("33");
    await shoot(page, `share-panel-transfer-${lang}.png`);
    // The acknowledgement hides the box until the next file's progress.
    await emit(page, "share://transfer", { ...sending, sent: sending.total, state: "received" });
    await page.waitForSelector(".share-progress", { state: "detached" });
    expect(await panel(page).count()).toBe(1);
    await page.evaluate(() => window.__KELTO_MOCK__.release("share_send"));
    await panel(page).waitFor({ state: "detached" });
    expect(await page.textContent(".main-toast")).toBe(
      lang === "en" ? "2 files sent to studio-desktop." : "2 个文件已发送给 studio-desktop。",
    );
    expect(errors).toEqual([]);
  });

  it("names one sent file in its toast", async () => {
    const { page } = await openPanel([photo], { state: { peers: [desk] } });
    await card(page, "studio-desktop").click();
    await panel(page).waitFor({ state: "detached" });
    expect(await page.textContent(".main-toast")).toBe("tangerine tree.png sent to studio-desktop.");
  });

  it.each(["en", "zh"] as const)("keeps the panel open with the peer's name when it declines (%s)", async (lang) => {
    const { page } = await openPanel([report], { state: { peers: [desk] }, failures: { share_send: "Error: share-declined" } }, lang);
    await card(page, "studio-desktop").click();
    await page.waitForSelector(".share-error");
    expect(await page.textContent(".share-error")).toBe(
      lang === "en" ? "studio-desktop declined quarterly report.pdf." : "studio-desktop 拒绝了 quarterly report.pdf。",
    );
    expect(await page.getAttribute(".share-error", "role")).toBe("alert");
    await shoot(page, `share-panel-failure-${lang}.png`);
    expect(await page.isEnabled(".share-close")).toBe(true);
    await page.click(".share-close");
    await panel(page).waitFor({ state: "detached" });
  });

  it.each([
    // As the shell rejects a failure whose back-end error has a code: the text is the code.
    [{ message: "share-timeout", code: "share-timeout" }, "No answer from studio-desktop, so quarterly report.pdf was not sent."],
    // The code decides, whatever words the text holds.
    [{ message: "share-timeout", code: "share-peer-gone" }, "That device is no longer reachable."],
    [{ message: "share-declined", code: "share-rejected" }, "Could not send quarterly report.pdf."],
  ])("names the failure by the back end's code %j", async (failure, sentence) => {
    const { page, errors } = await openPanel([report], { state: { peers: [desk] }, failures: { share_send: failure } });
    await card(page, "studio-desktop").click();
    await page.waitForSelector(".share-error");
    expect(await page.textContent(".share-error")).toBe(sentence);
    expect(errors).toEqual([]);
  });

  it("says the firewall refused when the second of three files cannot connect; the first stays delivered", async () => {
    const { page } = await openPanel([report, photo, notes], {
      state: { peers: [desk], shareRefusal: { index: 1, error: "share-unreachable" } },
    });
    await card(page, "studio-desktop").click();
    await page.waitForSelector(".share-error");
    expect(await page.textContent(".share-error")).toBe("The device refused the connection. Check its firewall.");
    expect(await page.evaluate(() => window.__KELTO_MOCK__.state.shareDelivered)).toEqual([{ peerId: desk.id, path: report }]);
    expect(await page.locator(".main-toast").count()).toBe(0);
  });

  it.each([
    ["share-peer-gone", "That device is no longer reachable."],
    ["share-no-ack", "Could not send 2 files."],
    ["The source file changed while it was being sent.", "Could not send 2 files."],
  ])("shows %s as its sentence", async (failure, text) => {
    const { page } = await openPanel([report, photo], { state: { peers: [desk] }, failures: { share_send: failure } });
    await card(page, "studio-desktop").click();
    await page.waitForSelector(".share-error");
    expect(await page.textContent(".share-error")).toBe(text);
  });

  it("fails with the peer gone when the card outlived the peer, and a new peer list corrects the grid", async () => {
    const { page } = await openPanel([report], { state: { peers: [desk] } });
    await card(page, "studio-desktop").waitFor();
    await page.evaluate(() => {
      window.__KELTO_MOCK__.state.peers = [];
    });
    await card(page, "studio-desktop").click();
    await page.waitForSelector(".share-error");
    expect(await page.textContent(".share-error")).toBe("That device is no longer reachable.");
    await emit(page, "share://peers", []);
    await card(page, "studio-desktop").waitFor({ state: "detached" });
    expect(await page.textContent(".share-empty")).toContain("No other Kelto found.");
  });

  it("shows each platform's caption and icon, and a peer's name with markup as text", async () => {
    const odd = { id: "peer-bsd", name: "<b>bold</b><img src=x onerror=alert(1)>", platform: "freebsd", address: "10.77.0.5:53318" };
    const { page, errors } = await openPanel([report], { state: { peers: [mac, win, odd] } });
    await page.waitForSelector(".share-peer:nth-child(3)");
    const cards = await page.$$eval(".share-peer", (els) =>
      els.map((el) => ({
        name: el.querySelector(".share-peer-name")?.textContent,
        caption: el.querySelector(".share-peer-platform")?.textContent,
        icon: el.querySelector(".share-avatar svg")?.getAttribute("class"),
        title: el.getAttribute("title"),
      })),
    );
    expect(cards.map(({ name, caption, title }) => [name, caption, title])).toEqual([
      ["Ada's MacBook", "Mac", mac.address],
      ["OFFICE-PC", "Windows", win.address],
      [odd.name, "Linux", odd.address],
    ]);
    expect(cards.map(({ icon }) => icon?.match(/lucide-(apple|monitor|laptop)\b/)?.[1])).toEqual(["apple", "monitor", "laptop"]);
    expect(await page.locator(".share-peer b, .share-peer img").count()).toBe(0);
    expect(errors).toEqual([]);
  });

  it.each(["en", "zh"] as const)("turns from searching to no peers after 4 s, and lists a peer announced later at once (%s)", async (lang) => {
    const { page } = await openPanel([report], {}, lang, true);
    await page.waitForSelector(".share-empty");
    await page.clock.runFor(20);
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("share_refresh").length > 0);
    expect(await page.textContent(".share-empty")).toBe(lang === "en" ? "Looking for devices…" : "正在查找设备…");
    expect(await page.locator(".share-head-tile svg.spin").count()).toBe(1);
    await shoot(page, `share-panel-searching-${lang}.png`);
    await page.clock.runFor(3900);
    expect(await page.textContent(".share-empty")).toBe(lang === "en" ? "Looking for devices…" : "正在查找设备…");
    await page.clock.runFor(200);
    await page.waitForFunction(() => document.querySelector(".share-empty")?.textContent?.startsWith("No other Kelto") ||
      document.querySelector(".share-empty")?.textContent?.startsWith("没有找到"));
    expect(await page.textContent(".share-refresh")).toBe(lang === "en" ? "Search again" : "重新搜索");
    await shoot(page, `share-panel-no-peers-${lang}.png`);
    await emit(page, "share://peers", [desk]);
    await page.clock.runFor(20);
    await card(page, "studio-desktop").waitFor();
  });

  it("searches again from the foot button, and a failing refresh keeps the list it had", async () => {
    const { page } = await openPanel([report], { state: { peers: [desk] } });
    await card(page, "studio-desktop").waitFor();
    await page.evaluate(() => window.__KELTO_MOCK__.fail("share_refresh", "boom"));
    const before = await page.evaluate(() => window.__KELTO_MOCK__.callsOf("share_refresh").length);
    await page.click(".share-refresh");
    await page.waitForFunction((n) => window.__KELTO_MOCK__.callsOf("share_refresh").length === n + 1, before);
    await page.waitForFunction(() => document.querySelector(".share-refresh")?.textContent === "Search again");
    expect(await page.locator(".share-peer").count()).toBe(1);
  });

  it("closes on Escape while sending, and the send's outcome still reaches the home window", async () => {
    const { page } = await openPanel([report], { state: { peers: [desk] } });
    await page.evaluate(() => window.__KELTO_MOCK__.hold("share_send"));
    await card(page, "studio-desktop").click();
    await page.waitForSelector(".share-progress");
    await page.keyboard.press("Escape");
    await panel(page).waitFor({ state: "detached" });
    await page.evaluate(() => window.__KELTO_MOCK__.release("share_send"));
    await page.waitForSelector(".main-toast");
    expect(await page.textContent(".main-toast")).toBe("quarterly report.pdf sent to studio-desktop.");
  });
});

describe("the roads to the share panel", () => {
  it("opens in the home window from a result card's send", async () => {
    const path = "/home/kelto/Pictures/Kelto/Kelto-1.png";
    const made = await context({ files: { [path]: {} } }, "en");
    const { page: home } = await openPage(made, `${suite.origin}/index.html?view=main`);
    await home.waitForSelector(".home");
    const info = Array.from(new TextEncoder().encode(JSON.stringify({ path, name: "Kelto-1.png", kind: "image", ttlMs: 8000 })), (b) =>
      b.toString(16).padStart(2, "0"),
    ).join("");
    const { page: resultCard } = await openPage(made, `${suite.origin}/index.html?view=result-card&mockLabel=result-1&info=${info}`);
    await resultCard.click(".result-card-send");
    await panel(home).waitFor();
    expect(await home.getAttribute(".share-file-row", "title")).toBe(path);
  });

  it("opens from a recent item's send button", async () => {
    const { page } = await (async () => {
      const made = await context({ state: { history: [{ path: photo, kind: "image", at: Date.now() - 20_000, pinned: false }] } }, "en");
      return openPage(made, `${suite.origin}/index.html?view=main`);
    })();
    await page.getByRole("button", { name: "Send to another Kelto" }).first().waitFor({ state: "attached" });
    // The row's actions take room only while the pointer is on the row, as a user's would be.
    await page.locator(".home-recent").first().hover();
    await page.getByRole("button", { name: "Send to another Kelto" }).first().click();
    await panel(page).waitFor();
    expect(await page.getAttribute(".share-file-row", "title")).toBe(photo);
  });
});
