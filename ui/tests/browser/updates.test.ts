import { mkdir } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import type { BrowserContext, Page } from "playwright-core";
import { afterEach, describe, expect, inject, it } from "vitest";
import { mockedContext, openPage, usePageServer, type MockConfig } from "./harness";

const suite = usePageServer(inject("productDir"));
const outputDir = fileURLToPath(new URL("../../test-output/", import.meta.url));

let opened: BrowserContext[] = [];
afterEach(async () => {
  await Promise.all(opened.map((context) => context.close()));
  opened = [];
});

const feedUrl = "https://updates.example.org/kelto/releases/kelto-update.json";
const digest = "9f2c4e1a7b3d5f60".concat("0a1b2c3d4e5f6789", "fedcba9876543210", "13579bdf2468ace0");

/** What the feed offers: the fields of an "available" status that come from the manifest. */
const offer = {
  availableVersion: "0.2.0",
  date: "2025-06-14",
  notes: "Faster PDF merges.\nThe ring remembers its order.",
  fileName: "Kelto-0.2.0-setup.run",
  size: 12_582_912,
  sha256: digest,
};

function status(fields: Record<string, unknown>) {
  return {
    state: "available",
    currentVersion: "0.1.16",
    availableVersion: "",
    fileName: "",
    size: 0,
    sha256: "",
    notes: "",
    date: "",
    path: null,
    message: "",
    feedUrl,
    signed: true,
    artifactKey: "linux-x86_64",
    ...fields,
  };
}

/** The home window against the mock with its settings sheet open on the updates tab. */
async function openUpdates(config: MockConfig = {}, lang: "en" | "zh" = "en"): Promise<{ page: Page; errors: string[] }> {
  const settings = { setupReviewed: true, language: lang, ...(config.state?.settings as object) };
  const context = await mockedContext(suite.browser, { ...config, state: { ...config.state, settings } });
  opened.push(context);
  await context.addInitScript(`localStorage.setItem("kelto.lang", ${JSON.stringify(lang)});`);
  const { page, errors } = await openPage(context, `${suite.origin}/index.html?view=main`);
  await page.setViewportSize({ width: 1080, height: 720 });
  await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("get_app_settings").length > 0);
  await page.locator(".home-bar").getByRole("button", { name: lang === "zh" ? "设置" : "Settings" }).click();
  await page.locator(".home-settings.is-open").waitFor();
  await page.locator("#settings-tab-updates").click();
  await page.locator(".home-settings-panel .update-meta").waitFor();
  return { page, errors };
}

const panel = (page: Page) => page.locator("#settings-panel-updates");
const callsOf = (page: Page, command: string) =>
  page.evaluate((name) => window.__KELTO_MOCK__.callsOf(name).map((call) => call.args), command);
const settle = (page: Page, ms = 300) => page.waitForTimeout(ms);

async function shoot(page: Page, name: string) {
  await mkdir(outputDir, { recursive: true });
  await settle(page, 350);
  await page.screenshot({ path: `${outputDir}${name}.png` });
}

describe("the updates panel", () => {
  it("says that no feed is configured and shows the check's error in the danger banner, without a trust badge", async () => {
    const { page, errors } = await openUpdates();
    const tab = panel(page);
    expect(await tab.locator(".update-feed").textContent()).toBe("Not configured for this build");
    expect(await tab.locator(".update-state").textContent()).toBe("Not checked yet");
    expect(await tab.locator(".update-state").getAttribute("class")).toContain("is-idle");
    await tab.getByRole("button", { name: "Check now" }).click();
    await tab.getByRole("alert").getByText("No update feed is configured.").waitFor();
    // A failed check says so; it makes no claim about this platform's artifact.
    const caption = tab.locator(".update-state");
    expect(await caption.textContent()).toBe("The update check failed");
    expect(await caption.evaluate((node) => getComputedStyle(node).color)).toBe("rgb(180, 52, 42)");
    expect(await tab.locator(".update-trust").count()).toBe(0);
    expect(await tab.locator(".update-actions").count()).toBe(0);
    expect(await callsOf(page, "update_check")).toEqual([{}]);
    expect(errors).toEqual([]);
  });

  it("offers an update, downloads and verifies it, and discards it again", async () => {
    const { page, errors } = await openUpdates({ state: { settings: { updateFeedUrl: feedUrl }, updateFeed: offer } });
    const tab = panel(page);
    expect(await tab.locator(".update-feed").textContent()).toBe(feedUrl);
    expect(await tab.locator(".update-feed").getAttribute("title")).toBe(feedUrl);
    await tab.getByRole("button", { name: "Check now" }).click();
    await tab.locator(".update-state", { hasText: "Update available" }).waitFor();
    expect(await tab.locator(".update-state").evaluate((node) => getComputedStyle(node).color)).toBe("rgb(20, 121, 74)");
    expect(await tab.locator(".update-new").textContent()).toBe("0.2.0");
    expect(await tab.locator(".update-date").textContent()).toBe("2025-06-14");
    // The notes keep their line break.
    expect(await tab.locator(".update-notes").innerText()).toBe("Faster PDF merges.\nThe ring remembers its order.");
    expect(await tab.locator(".update-artifact").innerText()).toContain("Kelto-0.2.0-setup.run");
    expect(await tab.locator(".update-artifact-size").textContent()).toBe("12 MB");
    expect(await tab.locator(".update-hash").textContent()).toBe("SHA256 9f2c4e1a7b3d5f60…");
    expect(await tab.locator(".update-hash").getAttribute("title")).toBe(digest);
    const trust = tab.locator(".update-trust");
    expect(await trust.textContent()).toBe("Manifest signature verified against the release key.");
    expect(await trust.getAttribute("class")).toContain("ui-badge--success");
    expect(await tab.locator(".runtime-error").count()).toBe(0);
    // The home window's banner follows the same status through its own hook.
    await page.locator(".home-alert-update", { hasText: "Kelto 0.2.0 is available." }).waitFor();

    await tab.getByRole("button", { name: "Download & verify" }).click();
    await tab.locator(".update-state", { hasText: "Downloaded and verified" }).waitFor();
    expect(await tab.locator(".update-hash").textContent()).toBe(`SHA256 ${digest}`);
    expect(await tab.getByRole("status").textContent()).toBe("SHA256 matched the manifest.");
    expect(await tab.locator(".update-actions .ui-button").allTextContents()).toEqual(["Install & relaunch", "Discard"]);
    expect(await tab.locator(".update-progress").count()).toBe(0);
    await page.locator(".home-alert-update", { hasText: "Kelto 0.2.0 is downloaded and verified, ready to install." }).waitFor();

    await tab.getByRole("button", { name: "Discard" }).click();
    await tab.locator(".update-state", { hasText: "Not checked yet" }).waitFor();
    expect(await tab.locator(".update-artifact, .update-hash, .update-actions").count()).toBe(0);
    await page.locator(".home-alert-update").waitFor({ state: "detached" });
    expect(await callsOf(page, "update_download")).toEqual([{}]);
    expect(await callsOf(page, "update_clear")).toEqual([{}]);
    expect(errors).toEqual([]);
  });

  it("shows the download's progress while it runs and hides it for an unknown size", async () => {
    const { page } = await openUpdates({ state: { updateStatus: status(offer), updateFeed: offer } });
    const tab = panel(page);
    await page.evaluate(() => window.__KELTO_MOCK__.hold("update_download"));
    await tab.getByRole("button", { name: "Download & verify" }).click();
    await tab.getByRole("button", { name: "Downloading…" }).waitFor();
    expect(await tab.getByRole("button", { name: "Downloading…" }).isDisabled()).toBe(true);
    expect(await tab.getByRole("button", { name: "Check now" }).isDisabled()).toBe(true);
    await page.evaluate(() => window.__KELTO_MOCK__.emit("update://progress", { downloaded: 3_145_728, total: 12_582_912, state: "downloading" }));
    const bar = tab.locator(".update-progress");
    await bar.waitFor();
    expect(await bar.getAttribute("aria-valuenow")).toBe("25");
    expect(await bar.textContent()).toBe("3.0 MB / 12 MB");
    await page.evaluate(() => window.__KELTO_MOCK__.emit("update://progress", { downloaded: 4096, total: 0, state: "downloading" }));
    await bar.waitFor({ state: "detached" });
    await page.evaluate(() => window.__KELTO_MOCK__.release("update_download"));
    await tab.locator(".update-state", { hasText: "Downloaded and verified" }).waitFor();
    await settle(page);
    expect(await bar.count()).toBe(0);
  });

  it("in a build without a release key says why the offer cannot be downloaded, disables Download, and shows no trust badge for an error", async () => {
    const { page } = await openUpdates({ state: { updateStatus: status({ ...offer, signed: false }), updateFeed: offer } });
    const tab = panel(page);
    const trust = tab.locator(".update-trust");
    await trust.waitFor();
    expect(await trust.textContent()).toBe(
      "This build has no release key, so it shows offers but never downloads or installs them.",
    );
    expect(await trust.getAttribute("class")).toContain("ui-badge--neutral");
    // The offer itself still shows in full; only the download is closed.
    expect(await tab.locator(".update-state").textContent()).toBe("Update available");
    expect(await tab.locator(".update-new").textContent()).toBe("0.2.0");
    const download = tab.getByRole("button", { name: "Download & verify" });
    expect(await download.isDisabled()).toBe(true);
    await download.click({ force: true });
    await settle(page);
    expect(await callsOf(page, "update_download")).toEqual([]);
    // A signed offer of a build with a key opens the download again.
    await page.evaluate((payload) => window.__KELTO_MOCK__.emit("update://status", payload), status({ ...offer, signed: true }));
    await tab.locator(".update-trust.ui-badge--success").waitFor();
    expect(await download.isEnabled()).toBe(true);
    await page.evaluate(
      (payload) => window.__KELTO_MOCK__.emit("update://status", payload),
      status({ state: "error", signed: false, message: "The manifest signature does not match the release key." }),
    );
    await tab.getByRole("alert").getByText("The manifest signature does not match the release key.").waitFor();
    expect(await trust.count()).toBe(0);
  });

  it("starts one check for two quick presses of Check now", async () => {
    const { page } = await openUpdates({ state: { settings: { updateFeedUrl: feedUrl } } });
    const tab = panel(page);
    await page.evaluate(() => window.__KELTO_MOCK__.hold("update_check"));
    await tab.getByRole("button", { name: "Check now" }).dblclick();
    await tab.getByRole("button", { name: "Checking…" }).waitFor();
    expect(await tab.locator(".update-check svg").getAttribute("class")).toContain("spin");
    await page.evaluate(() => window.__KELTO_MOCK__.release("update_check"));
    await tab.locator(".update-state", { hasText: "Up to date" }).waitFor();
    await settle(page);
    expect(await callsOf(page, "update_check")).toEqual([{}]);
    expect(await tab.getByRole("button", { name: "Check now" }).isEnabled()).toBe(true);
  });

  it("shows the machine line with the architecture's short name", async () => {
    const machine = { platform: "Linux", osVersion: "Debian GNU/Linux 12 (bookworm)", appVersion: "0.1.16", components: [] };
    for (const [architecture, label] of [
      ["x86_64", "x64"],
      ["aarch64", "ARM64"],
      ["riscv64", "riscv64"],
    ]) {
      const { page } = await openUpdates({ replies: { machine_info: { ...machine, architecture } } });
      const host = panel(page).locator(".update-system-host");
      await host.waitFor();
      expect(await host.locator("strong").textContent()).toBe("Debian GNU/Linux 12 (bookworm)");
      expect(await host.locator(".ui-badge").textContent()).toBe(label);
      expect(await host.locator("small").textContent()).toBe("Kelto 0.1.16");
    }
  });

  it("reads the operating system until the machine information arrives, then the platform when there is no version", async () => {
    const context = await mockedContext(suite.browser, {
      state: { settings: { setupReviewed: true, language: "en" } },
      replies: { machine_info: { platform: "Linux", osVersion: "", architecture: "x86_64", appVersion: "0.1.16", components: [] } },
    });
    opened.push(context);
    // Held from the start: the machine information stays out until the test lets it through.
    await context.addInitScript(`window.__KELTO_MOCK__.hold("machine_info");`);
    const { page } = await openPage(context, `${suite.origin}/index.html?view=main`);
    await page.locator(".home-bar").getByRole("button", { name: "Settings" }).click();
    await page.locator("#settings-tab-updates").click();
    await panel(page).locator(".update-system-pending", { hasText: "Reading operating system…" }).waitFor();
    await page.evaluate(() => window.__KELTO_MOCK__.release("machine_info"));
    await panel(page).locator(".update-system-host strong", { hasText: "Linux" }).waitFor();
  });

  it("shows a failed install, offers Install again, and keeps Installing… after a started one", async () => {
    const ready = status({ ...offer, state: "ready", path: "/tmp/kelto-1000/Kelto Updates/Kelto-0.2.0-setup.run", message: digest });
    const { page } = await openUpdates({
      state: { updateStatus: ready },
      failures: { update_install: "Could not start the updater: No such file or directory" },
    });
    const tab = panel(page);
    await tab.getByRole("button", { name: "Install & relaunch" }).click();
    await tab.getByRole("alert").getByText("Could not start the updater: No such file or directory").waitFor();
    expect(await tab.getByRole("button", { name: "Install & relaunch" }).isEnabled()).toBe(true);

    await page.evaluate(() => window.__KELTO_MOCK__.succeed("update_install"));
    await page.evaluate(() => window.__KELTO_MOCK__.hold("update_install"));
    await tab.getByRole("button", { name: "Install & relaunch" }).click();
    await tab.getByRole("button", { name: "Installing…" }).waitFor();
    expect(await tab.getByRole("button", { name: "Discard" }).count()).toBe(0);
    await page.evaluate(() => window.__KELTO_MOCK__.release("update_install"));
    await settle(page);
    expect(await tab.getByRole("button", { name: "Installing…" }).isDisabled()).toBe(true);
    expect(await callsOf(page, "update_install")).toEqual([{}, {}]);
  });

  it("does nothing for Install while the latest status has no installer path", async () => {
    const { page } = await openUpdates({ state: { updateStatus: status({ ...offer, state: "ready", path: null }) } });
    const tab = panel(page);
    await tab.getByRole("button", { name: "Install & relaunch" }).click();
    await settle(page);
    expect(await callsOf(page, "update_install")).toEqual([]);
    expect(await tab.getByRole("button", { name: "Install & relaunch" }).isEnabled()).toBe(true);
  });

  it("offers the download again after a failed one, without a message of its own", async () => {
    const { page } = await openUpdates({
      state: { updateStatus: status(offer) },
      failures: { update_download: "The download stalled for 600s." },
    });
    const tab = panel(page);
    await tab.getByRole("button", { name: "Download & verify" }).click();
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("update_status").length >= 2);
    await tab.getByRole("button", { name: "Download & verify" }).waitFor();
    expect(await tab.locator(".update-state").textContent()).toBe("Update available");
    expect(await tab.locator(".runtime-error").count()).toBe(0);
    expect(await page.locator(".main-toast").count()).toBe(0);
  });

  it("sends the daily switch to the back end and keeps a status that a background check announces", async () => {
    const { page } = await openUpdates();
    const tab = panel(page);
    const daily = tab.getByRole("switch", { name: "Check for updates daily" });
    expect(await daily.getAttribute("aria-checked")).toBe("true");
    await daily.click();
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("set_update_check_enabled").length > 0);
    await settle(page, 150);
    expect(await callsOf(page, "set_update_check_enabled")).toEqual([{ enabled: false }]);
    expect(await daily.getAttribute("aria-checked")).toBe("false");
    await page.evaluate((payload) => window.__KELTO_MOCK__.emit("update://status", payload), status({ state: "current" }));
    await tab.locator(".update-state", { hasText: "Up to date" }).waitFor();
  });
});

describe("the updates panel's state captions and trust line", () => {
  it("captions a failed check and says why a build without a release key does not download, in Chinese", async () => {
    const { page, errors } = await openUpdates({ state: { updateStatus: status({ ...offer, signed: false }) } }, "zh");
    const tab = panel(page);
    await tab.locator(".update-trust").waitFor();
    expect(await tab.locator(".update-trust").textContent()).toBe("此版本没有发布密钥，因此只显示可用的更新，从不下载或安装。");
    expect(await tab.getByRole("button", { name: "下载并校验" }).isDisabled()).toBe(true);
    await page.evaluate(
      (payload) => window.__KELTO_MOCK__.emit("update://status", payload),
      status({ state: "error", message: "The download stalled for 20s." }),
    );
    await tab.locator(".update-state", { hasText: "检查更新失败" }).waitFor();
    expect(await tab.getByRole("alert").textContent()).toBe("The download stalled for 20s.");
    expect(errors).toEqual([]);
  });

  it("keeps the no-artifact caption for a feed without this platform", async () => {
    const { page } = await openUpdates({ state: { updateStatus: status({ state: "unavailable", message: "No artifact for linux-x86_64." }) } });
    const tab = panel(page);
    await tab.locator(".update-state", { hasText: "No artifact for this platform" }).waitFor();
    expect(await tab.getByRole("alert").textContent()).toBe("No artifact for linux-x86_64.");
  });
});

describe("the updates panel's screenshots", () => {
  it.each(["en", "zh"] as const)("draws each state in %s", async (lang) => {
    const { page, errors } = await openUpdates({ state: { settings: { updateFeedUrl: feedUrl }, updateFeed: offer } }, lang);
    const tab = panel(page);
    await tab.locator(".update-system-host").waitFor();
    await shoot(page, `updates-${lang}-idle`);

    await tab.locator(".update-check").click();
    await tab.locator(".update-state.is-available").waitFor();
    await shoot(page, `updates-${lang}-available`);

    await page.evaluate(() => window.__KELTO_MOCK__.hold("update_download"));
    await tab.locator(".update-actions .ui-button").click();
    await page.evaluate(() => window.__KELTO_MOCK__.emit("update://progress", { downloaded: 7_340_032, total: 12_582_912, state: "downloading" }));
    await tab.locator(".update-progress").waitFor();
    await shoot(page, `updates-${lang}-downloading`);
    await page.evaluate(() => window.__KELTO_MOCK__.release("update_download"));
    await tab.locator(".update-state.is-ready").waitFor();
    await shoot(page, `updates-${lang}-ready`);
    await page.locator(".home-settings-body").evaluate((body) => body.scrollTo(0, body.scrollHeight));
    await shoot(page, `updates-${lang}-ready-end`);

    await page.evaluate(
      (payload) => window.__KELTO_MOCK__.emit("update://status", payload),
      status({ ...offer, state: "available", signed: false }),
    );
    await tab.locator(".update-trust.ui-badge--neutral").waitFor();
    await page.locator(".home-settings-body").evaluate((body) => body.scrollTo(0, 0));
    await shoot(page, `updates-${lang}-unsigned`);
    await page.setViewportSize({ width: 900, height: 620 });
    await shoot(page, `updates-${lang}-unsigned-min`);
    await page.setViewportSize({ width: 1080, height: 720 });

    await page.evaluate(
      (payload) => window.__KELTO_MOCK__.emit("update://status", payload),
      status({ state: "error", message: "The download stalled for 20s." }),
    );
    await tab.locator(".update-state.is-error").waitFor();
    await shoot(page, `updates-${lang}-error`);
    expect(errors).toEqual([]);
  });
});
