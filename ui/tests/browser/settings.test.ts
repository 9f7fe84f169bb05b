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

/** The home window against the mock, with the setup reviewed unless the test says otherwise. */
async function openHome(
  config: MockConfig = {},
  options: Parameters<typeof mockedContext>[2] = {},
): Promise<{ page: Page; errors: string[] }> {
  const state = { ...config.state, settings: { setupReviewed: true, language: "en", ...(config.state?.settings as object) } };
  const context = await mockedContext(suite.browser, { ...config, state }, options);
  opened.push(context);
  const { page, errors } = await openPage(context, `${suite.origin}/index.html?view=main`);
  await page.setViewportSize({ width: 1080, height: 720 });
  await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("get_app_settings").length > 0);
  return { page, errors };
}

async function openSheet(page: Page, tab?: string) {
  await page.locator(".home-bar").getByRole("button", { name: /Settings|设置/ }).click();
  await page.locator(".home-settings.is-open").waitFor();
  if (tab) await page.getByRole("tab", { name: tab }).click();
}

const argsOf = (page: Page, command: string) =>
  page.evaluate((name) => window.__KELTO_MOCK__.callsOf(name).map((call) => call.args), command);

const waitForCalls = (page: Page, command: string, count: number) =>
  page.waitForFunction(([name, n]) => window.__KELTO_MOCK__.callsOf(name as string).length >= (n as number), [command, count]);

const settle = (page: Page, ms = 300) => page.waitForTimeout(ms);

/** From now on the mock answers `command` only after `ms` milliseconds. */
const delayReplies = (page: Page, command: string, ms: number) =>
  page.evaluate(
    ([name, delay]) => {
      const shell = (window as unknown as { __KELTO__: { invoke: (command: string, args?: unknown) => Promise<unknown> } }).__KELTO__;
      const invoke = shell.invoke.bind(shell);
      shell.invoke = (command, args) =>
        command === name
          ? new Promise((resolve) => setTimeout(resolve, delay as number)).then(() => invoke(command, args))
          : invoke(command, args);
    },
    [command, ms],
  );

function component(id: string, name: string, category: string, source: string, available: boolean, installable: boolean) {
  return {
    id,
    name,
    category,
    role: "",
    source,
    available,
    installable,
    version: available && source === "external" ? `${name} 1.0` : null,
    path: available && source === "external" ? `/usr/bin/${id}` : null,
    package: installable ? id : null,
  };
}

describe("the settings sheet's system tab", () => {
  it("flips a failing launch-at-login switch back and shows the sentence for 3.8 s", async () => {
    const sentence = "Could not write the autostart entry: Permission denied";
    const { page, errors } = await openHome({ failures: { set_autostart: sentence } });
    await openSheet(page);
    await delayReplies(page, "set_autostart", 800);
    const toggle = page.getByRole("switch", { name: "Launch at login" });
    expect(await toggle.getAttribute("aria-checked")).toBe("false");
    await toggle.click();
    // On at once, while the command is still out.
    expect(await toggle.getAttribute("aria-checked")).toBe("true");
    expect(await page.locator(".main-toast").count()).toBe(0);
    await page.locator(".main-toast", { hasText: sentence }).waitFor();
    const shownAt = Date.now();
    expect(await toggle.getAttribute("aria-checked")).toBe("false");
    expect(await argsOf(page, "set_autostart")).toEqual([{ enabled: true }]);
    await page.locator(".main-toast").waitFor({ state: "detached", timeout: 6000 });
    const shownFor = Date.now() - shownAt;
    expect(shownFor).toBeGreaterThan(3000);
    expect(shownFor).toBeLessThan(5500);
    expect(errors).toEqual([]);
  });

  it("settles a switch on the value the back end confirms", async () => {
    const { page } = await openHome({ replies: { set_drag_enabled: { enabled: true } } });
    await openSheet(page);
    const toggle = page.getByRole("switch", { name: "Drag rings" });
    await toggle.click();
    await waitForCalls(page, "set_drag_enabled", 1);
    await settle(page, 150);
    expect(await argsOf(page, "set_drag_enabled")).toEqual([{ enabled: false }]);
    expect(await toggle.getAttribute("aria-checked")).toBe("true");
  });

  it("shows the file-results folder only for a custom folder", async () => {
    const { page } = await openHome();
    await openSheet(page);
    expect(await page.locator('.settings-output[data-kind="files"]').count()).toBe(0);
    await page.getByRole("radio", { name: "Custom folder" }).click();
    await page.locator('.settings-output[data-kind="files"] .settings-path').waitFor();
    expect(await page.locator('.settings-output[data-kind="files"] .settings-path').textContent()).toBe(
      "/home/kelto/Downloads/Kelto",
    );
    await page.getByRole("radio", { name: "Same folder" }).click();
    await page.locator('.settings-output[data-kind="files"]').waitFor({ state: "detached" });
    expect(await argsOf(page, "set_file_output_mode")).toEqual([{ mode: "custom" }, { mode: "alongside" }]);
  });

  it.each([
    ["en", "Show results in the file manager", "This folder cannot be written. Check that your user may write to it (the folder's owner and permissions), or choose another folder."],
    ["zh", "在文件管理器中显示结果", "无法写入此文件夹。请检查当前用户能否写入（文件夹的所有者和权限），或改用其他文件夹。"],
  ] as const)("speaks of the file manager and folder permissions, and shows no macOS permission buttons, in %s", async (lang, reveal, denied) => {
    const { page, errors } = await openHome({
      state: { settings: { language: lang } },
      replies: {
        check_output_access: [
          { kind: "screenshot", path: "/home/kelto/Pictures/Kelto", ok: false },
          { kind: "recording", path: "/home/kelto/Videos/Kelto", ok: true },
          { kind: "files", path: "/home/kelto/Downloads/Kelto", ok: true },
        ],
      },
    });
    await page.evaluate((language) => localStorage.setItem("kelto.lang", language), lang);
    await page.reload();
    await openSheet(page);
    expect(await page.getByRole("switch", { name: reveal }).count()).toBe(1);
    await page.locator(".home-settings-panel .settings-wide-button").click();
    await page.locator(".home-check").nth(2).waitFor();
    expect(await page.locator(".home-check.ui-banner--danger small").textContent()).toBe(denied);
    expect(await page.locator(".home-permission-row").count()).toBe(0);
    await page.locator(".home-check.ui-banner--danger").scrollIntoViewIfNeeded();
    await mkdir(outputDir, { recursive: true });
    await settle(page, 200);
    await page.screenshot({ path: `${outputDir}settings-system-${lang}-denied.png` });
    await page.setViewportSize({ width: 900, height: 620 });
    await page.locator(".home-check.ui-banner--danger").evaluate((node) => node.scrollIntoView({ block: "center" }));
    await settle(page, 200);
    await page.screenshot({ path: `${outputDir}settings-system-${lang}-denied-min.png` });
    expect(await page.evaluate(() => document.body.innerText)).not.toMatch(/Finder|System Settings|访达|隐私与安全性/);
    expect(errors).toEqual([]);
  });

  it("sends nothing for a cancelled folder dialog and keeps the access rows", async () => {
    const { page } = await openHome({ dialogResult: null });
    await openSheet(page);
    await page.getByRole("button", { name: "Check folders" }).click();
    await page.locator(".home-check").nth(2).waitFor();
    expect(await page.locator(".home-check strong").allTextContents()).toEqual(["Screenshots", "Recordings", "File results"]);
    expect(await page.locator(".home-check.ui-banner--success").count()).toBe(3);
    await page.locator('.settings-output[data-kind="screenshot"]').getByRole("button", { name: "Choose" }).click();
    await waitForCalls(page, "plugin:dialog|open", 1);
    await settle(page);
    expect(await argsOf(page, "plugin:dialog|open")).toEqual([
      { multiple: false, directory: true, defaultPath: "/home/kelto/Pictures/Kelto", filters: [] },
    ]);
    expect(await argsOf(page, "set_output_directory")).toEqual([]);
    expect(await page.locator(".home-check").count()).toBe(3);
  });

  it("writes a chosen folder, clears the access rows, and resets to the default", async () => {
    const { page } = await openHome({ dialogResult: "/home/kelto/Shots" });
    await openSheet(page);
    await page.getByRole("button", { name: "Check folders" }).click();
    await page.locator(".home-check").nth(2).waitFor();
    const row = page.locator('.settings-output[data-kind="screenshot"]');
    await row.getByRole("button", { name: "Choose" }).click();
    await row.locator(".settings-path", { hasText: "/home/kelto/Shots" }).waitFor();
    expect(await page.locator(".home-check").count()).toBe(0);
    await row.getByRole("button", { name: "Reset" }).click();
    await row.locator(".settings-path", { hasText: "/home/kelto/Pictures/Kelto" }).waitFor();
    expect(await argsOf(page, "set_output_directory")).toEqual([
      { kind: "screenshot", path: "/home/kelto/Shots" },
      { kind: "screenshot", path: null },
    ]);
  });

  it("keeps the old folder and shows the back end's sentence when the folder is refused", async () => {
    const { page } = await openHome({
      dialogResult: "/root/locked",
      failures: { set_output_directory: "Could not use /root/locked. Choose a writable folder. Permission denied" },
    });
    await openSheet(page);
    await page.locator('.settings-output[data-kind="recording"]').getByRole("button", { name: "Choose" }).click();
    await page.locator(".main-toast", { hasText: "Could not use /root/locked." }).waitFor();
    expect(await page.locator('.settings-output[data-kind="recording"] .settings-path').textContent()).toBe(
      "/home/kelto/Videos/Kelto",
    );
  });

  it("switches the page to Chinese and shows a failed save under the control", async () => {
    const { page } = await openHome({ failures: { set_language: "" } });
    await openSheet(page);
    await page.getByRole("radio", { name: "简体中文" }).click();
    await page.getByRole("heading", { name: "系统设置" }).waitFor();
    await page.locator(".settings-language .runtime-error", { hasText: "无法保存语言设置，请重试。" }).waitFor();
    expect(await page.evaluate(() => localStorage.getItem("kelto.lang"))).toBe("zh");
  });
});

describe("loading the settings", () => {
  it("opens the checklist on a fresh profile and sends the page's language", async () => {
    const { page } = await openHome({ state: { settings: { setupReviewed: false, language: "" } } }, { locale: "zh-CN" });
    await page.getByRole("dialog", { name: "开始之前" }).waitFor();
    await waitForCalls(page, "set_language", 1);
    expect(await argsOf(page, "set_language")).toEqual([{ language: "zh" }]);
  });

  it("keeps a stored language of the page and does not push the back end's", async () => {
    const context = await mockedContext(suite.browser, { state: { settings: { setupReviewed: true, language: "en" } } });
    opened.push(context);
    await context.addInitScript(`localStorage.setItem("kelto.lang", "zh");`);
    const { page } = await openPage(context, `${suite.origin}/index.html?view=main`);
    await page.waitForFunction(() => window.__KELTO_MOCK__.callsOf("get_app_settings").length > 0);
    await settle(page);
    expect(await argsOf(page, "set_language")).toEqual([]);
    expect(await page.locator(".home-bar").getByRole("button", { name: "设置" }).count()).toBe(1);
  });
});

describe("the runtime components tab", () => {
  it("groups the rows, shows bundled rows as included and installs the missing ones together", async () => {
    const { page, errors } = await openHome();
    await openSheet(page, "Runtime components");
    await page.locator(".runtime-group").first().waitFor();
    expect(await page.locator(".runtime-group-title").allTextContents()).toEqual([
      "Documents",
      "Graphics & PDF",
      "Video & audio",
      "Capture",
      "OCR",
    ]);
    const bundled = page.locator('.runtime-component[data-component="native-pdf"]');
    expect(await bundled.locator(".runtime-bundled").textContent()).toBe("Included in Kelto");
    expect(await bundled.locator(".runtime-source").textContent()).toBe("Built-in");
    expect(await page.locator('.runtime-component[data-component="media"] .runtime-path').textContent()).toBe("/usr/bin/media");
    // The pipeline row has no package of its own: "Missing" and no button.
    const pipeline = page.locator('.runtime-component[data-component="document-pdf"]');
    expect(await pipeline.locator(".runtime-status").textContent()).toContain("Missing");
    expect(await pipeline.locator(".runtime-install").count()).toBe(0);

    await page.getByRole("button", { name: "Install 2 components" }).click();
    await page.locator(".main-toast", { hasText: "Installed 2 components." }).waitFor();
    expect(await argsOf(page, "install_runtime_components")).toEqual([{ componentIds: ["pdf-engine", "pandoc"] }]);
    await page.locator('.runtime-component[data-component="pandoc"] .runtime-status', { hasText: "Available" }).waitFor();
    expect(await page.getByRole("button", { name: /^Install/ }).count()).toBe(0);
    expect(errors).toEqual([]);
  });

  it("installs a single missing tool from its row, with its name in the toast", async () => {
    const components = [
      component("native-pdf", "Built-in PDF engine", "documents", "bundled", true, false),
      component("pandoc", "Pandoc", "documents", "external", false, true),
      component("media", "FFmpeg", "video", "external", true, true),
    ];
    const { page } = await openHome({ state: { components } });
    await openSheet(page, "Runtime components");
    await page.locator(".runtime-install").waitFor();
    expect(await page.locator(".runtime-install-all").count()).toBe(0);
    await page.locator(".runtime-install").click();
    await page.locator(".main-toast", { hasText: "Installed Pandoc." }).waitFor();
    expect(await argsOf(page, "install_runtime_components")).toEqual([{ componentIds: ["pandoc"] }]);
  });

  it("shows the declined-permission sentence and looks again", async () => {
    const { page } = await openHome({ failures: { install_runtime_components: "winget-elevation-declined" } });
    await openSheet(page, "Runtime components");
    await page.locator('.runtime-component[data-component="pandoc"] .runtime-install').click();
    await page.locator(".runtime-error", { hasText: "Linux asks for your password" }).waitFor();
    await waitForCalls(page, "machine_info", 2);
    await settle(page);
    expect(await page.locator(".runtime-error").count()).toBe(1);
    expect(await page.locator(".runtime-error .ui-button").count()).toBe(0);
  });

  it("turns the back end's code into the sentence, whatever the text says", async () => {
    const failure = { message: "winget-install-failed", code: "winget-elevation-declined" };
    const { page } = await openHome({ failures: { install_runtime_components: failure } });
    await openSheet(page, "Runtime components");
    await page.locator('.runtime-component[data-component="pandoc"] .runtime-install').click();
    await page.locator(".runtime-error", { hasText: "Linux asks for your password" }).waitFor();
    await waitForCalls(page, "machine_info", 2);
    await settle(page);
    expect(await page.locator(".runtime-error").count()).toBe(1);
  });

  it.each([
    ["en", "Runtime components", "requires apt-get", "Copy the install command", "Copied"],
    ["zh", "运行组件", "自动安装需要 apt-get", "复制安装命令", "已复制"],
  ] as const)(
    "without a package manager offers to copy the command that installs by hand, in %s",
    async (lang, tab, sentence, copyLabel, copiedLabel) => {
      const { page, errors } = await openHome({
        state: { settings: { language: lang } },
        failures: { install_runtime_components: "Error: winget-missing" },
      });
      await page.evaluate((language) => localStorage.setItem("kelto.lang", language), lang);
      await page.reload();
      await openSheet(page, tab);
      await page.getByRole("button", { name: lang === "zh" ? "安装 2 个组件" : "Install 2 components" }).click();
      const banner = page.locator(".runtime-error", { hasText: sentence });
      await banner.waitFor();
      expect(await banner.locator(".runtime-manual-command").textContent()).toBe("sudo apt-get install texlive-xetex pandoc");
      const copy = banner.getByRole("button", { name: copyLabel });
      await copy.click();
      await banner.getByRole("button", { name: copiedLabel }).waitFor();
      expect(await argsOf(page, "plugin:clipboard-manager|write_text")).toEqual([{ text: "sudo apt-get install texlive-xetex pandoc" }]);
      // The inspection after the failure keeps the banner and its command.
      await waitForCalls(page, "machine_info", 2);
      await settle(page);
      expect(await banner.locator(".runtime-manual-command").count()).toBe(1);
      await mkdir(outputDir, { recursive: true });
      await page.screenshot({ path: `${outputDir}settings-runtime-${lang}-manual-install.png` });
      await page.setViewportSize({ width: 900, height: 620 });
      await settle(page, 200);
      await page.screenshot({ path: `${outputDir}settings-runtime-${lang}-manual-install-min.png` });

      // Another component's command replaces it, with its own copy button again.
      await page.locator('.runtime-component[data-component="pandoc"] .runtime-install').click();
      await banner.locator(".runtime-manual-command", { hasText: "sudo apt-get install pandoc" }).waitFor();
      expect(await banner.getByRole("button", { name: copyLabel }).count()).toBe(1);
      expect(errors).toEqual([]);
    },
  );

  it.each([
    ["winget-unavailable", "could not get the package"],
    ["winget-install-failed", "Installation failed."],
  ])("offers no command to copy for %s, where apt-get is there", async (code, sentence) => {
    const { page } = await openHome({ failures: { install_runtime_components: code } });
    await openSheet(page, "Runtime components");
    await page.locator('.runtime-component[data-component="pandoc"] .runtime-install').click();
    await page.locator(".runtime-error", { hasText: sentence }).waitFor();
    expect(await page.locator(".runtime-error .ui-button").count()).toBe(0);
    expect(await page.locator(".runtime-manual-command").count()).toBe(0);
  });
});

describe("the setup checklist", () => {
  it("shows every check in trouble, and 'Run the checks again' turns them back to checking", async () => {
    const missing = [
      component("native-pdf", "Built-in PDF engine", "documents", "bundled", true, false),
      component("pandoc", "Pandoc", "documents", "external", false, true),
      component("media", "FFmpeg", "video", "external", false, true),
      component("document-pdf", "Pandoc PDF pipeline", "documents", "external", false, false),
    ];
    const { page, errors } = await openHome({
      state: { settings: { setupReviewed: false }, components: missing },
      replies: {
        screen_capture_access_status: false,
        hotkey_status: { live: false, hotkeys: [], others: [4242] },
        check_output_access: [
          { kind: "screenshot", path: "/home/kelto/Pictures/Kelto", ok: false },
          { kind: "recording", path: "/home/kelto/Videos/Kelto", ok: true },
          { kind: "files", path: "/home/kelto/Downloads/Kelto", ok: true },
        ],
      },
    });
    const dialog = page.getByRole("dialog", { name: "Before you start" });
    await dialog.locator(".setup-row.is-problem").nth(3).waitFor();
    expect(await dialog.locator(".setup-state").allTextContents()).toEqual(["Needs you", "Needs you", "Needs you", "Needs you"]);
    expect(await dialog.locator('[data-row="tools"] .setup-row-detail').textContent()).toContain("3 optional tools");
    expect(await dialog.locator('[data-row="shortcuts"] .setup-row-detail').textContent()).toContain("Another Kelto");
    // The screen-recording settings are macOS's: on Linux neither the row nor the home banner
    // offers a button that could only answer that they are.
    expect(await dialog.locator('[data-row="capture"] .setup-row-detail').textContent()).toContain("Screen Recording is off");
    expect(await dialog.locator('[data-row="capture"] .ui-button').count()).toBe(0);
    await page.locator(".home-alert-screen").waitFor();
    expect(await page.locator(".home-alert-screen .ui-button").count()).toBe(0);
    expect(await dialog.locator(".setup-paths code").allTextContents()).toEqual([
      "/home/kelto/Pictures/Kelto",
      "/home/kelto/Videos/Kelto",
      "/home/kelto/Downloads/Kelto",
    ]);
    await mkdir(outputDir, { recursive: true });
    await page.screenshot({ path: `${outputDir}settings-checklist-en-problems.png` });

    // The next machine_info answer comes late, so the row's checking state can be seen.
    await delayReplies(page, "machine_info", 1500);
    await dialog.getByRole("button", { name: "Run the checks again" }).click();
    const tools = dialog.locator('[data-row="tools"]');
    await tools.locator(".setup-row-detail .spin").waitFor();
    expect(await tools.locator(".setup-state").textContent()).toBe("Not checked");
    expect(await tools.locator(".setup-row-detail").textContent()).toContain("Checking…");
    await tools.locator(".setup-state", { hasText: "Needs you" }).waitFor();
    expect(errors).toEqual([]);
  });

  it("reclaims the shortcuts from the row's button", async () => {
    const { page } = await openHome({
      state: { settings: { setupReviewed: false } },
      replies: { hotkey_status: { live: false, hotkeys: [], others: [4242] } },
    });
    const row = page.getByRole("dialog").locator('[data-row="shortcuts"]');
    await row.locator(".setup-row-action").click();
    await row.locator(".setup-state", { hasText: "Ready" }).waitFor();
    expect(await row.locator(".setup-row-action").count()).toBe(0);
    expect(await argsOf(page, "quit_other_instances")).toEqual([{}]);
  });

  it("counts every missing tool on a first start and opens the runtime tab from the tools row", async () => {
    // Every outside program missing; the built-in rows are never counted.
    const components = [
      ["native-pdf", "documents", "bundled", false],
      ["office-parser", "documents", "bundled", false],
      ["pdf-to-word", "documents", "external", true],
      ["document-pdf", "documents", "external", false],
      ["pdf-engine", "documents", "external", true],
      ["pandoc", "documents", "external", true],
      ["native-image", "graphics", "bundled", false],
      ["pdf-render", "graphics", "external", true],
      ["image-backend", "graphics", "external", true],
      ["media", "video", "external", true],
      ["ocr", "ocr", "bundled", false],
      ["screen-capture", "capture", "bundled", false],
    ].map(([id, category, source, installable]) =>
      component(id as string, id as string, category as string, source as string, source === "bundled", installable as boolean),
    );
    const { page } = await openHome({ state: { settings: { setupReviewed: false }, components } });
    const dialog = page.getByRole("dialog", { name: "Before you start" });
    await dialog.locator(".setup-row.is-checking").first().waitFor({ state: "detached" });
    expect(await dialog.locator(".setup-state").allTextContents()).toEqual(["Ready", "Ready", "Ready", "Needs you"]);
    expect(await dialog.locator('[data-row="tools"] .setup-row-detail').textContent()).toContain("7 optional tools");
    expect(await dialog.locator(".setup-row-action").count()).toBe(1);
    await dialog.getByRole("button", { name: "Open Runtime components" }).click();
    await dialog.waitFor({ state: "detached" });
    await page.locator('.home-settings.is-open[data-tab="runtime"]').waitFor();
    expect(await argsOf(page, "set_setup_reviewed")).toEqual([{ reviewed: true }]);
  });
});

describe("the settings screenshots", () => {
  it.each(["en", "zh"] as const)("draws each tab and the checklist in %s", async (lang) => {
    const context = await mockedContext(suite.browser, {
      state: { settings: { language: lang, setupReviewed: false, fileOutputMode: "custom" } },
    });
    opened.push(context);
    await context.addInitScript(`localStorage.setItem("kelto.lang", ${JSON.stringify(lang)});`);
    const { page, errors } = await openPage(context, `${suite.origin}/index.html?view=main`);
    await page.setViewportSize({ width: 1080, height: 720 });
    await mkdir(outputDir, { recursive: true });
    const dialog = page.getByRole("dialog");
    await dialog.locator(".setup-row.is-checking").first().waitFor({ state: "detached" });
    await settle(page, 400);
    await page.screenshot({ path: `${outputDir}settings-checklist-${lang}.png` });
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });

    await openSheet(page);
    await settle(page, 400);
    await page.screenshot({ path: `${outputDir}settings-system-${lang}.png` });
    await page.locator(".home-settings-panel .settings-wide-button").click();
    await page.locator(".home-check").nth(2).waitFor();
    await page.locator(".home-settings-body").evaluate((body) => body.scrollTo(0, body.scrollHeight));
    await settle(page, 200);
    await page.screenshot({ path: `${outputDir}settings-system-${lang}-end.png` });
    await page.locator("#settings-tab-runtime").click();
    await page.locator(".runtime-group").first().waitFor();
    await settle(page, 300);
    await page.screenshot({ path: `${outputDir}settings-runtime-${lang}.png` });
    await page.locator(".home-settings-body").evaluate((body) => body.scrollTo(0, body.scrollHeight));
    await settle(page, 200);
    await page.screenshot({ path: `${outputDir}settings-runtime-${lang}-end.png` });
    expect(errors).toEqual([]);
  });
});
