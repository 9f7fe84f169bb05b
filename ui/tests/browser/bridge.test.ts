import type { Page } from "playwright-core";
import { describe, expect, inject, it } from "vitest";
import { commandNames } from "../../src/bridge/catalogue";
import { mockedContext, openPage, usePageServer } from "./harness";


const suite = usePageServer(inject("galleryDir"));

async function devPage(context: Awaited<ReturnType<typeof mockedContext>>, label: string): Promise<Page> {
  const { page } = await openPage(context, `${suite.origin}/index.html?view=gallery&mockLabel=${label}`);
  await page.waitForFunction(() => window.__KELTO_DEV__ !== undefined);
  return page;
}

describe("the mock back end", () => {
  it("answers exactly the catalogued commands", async () => {
    const context = await mockedContext(suite.browser);
    const page = await devPage(context, "main");
    const names = await page.evaluate(() => window.__KELTO_MOCK__.commandNames);
    expect([...names].sort()).toEqual([...commandNames].sort());
    await context.close();
  });
});

describe("file-action jobs through the mock back end", () => {
  it("report their progress and resolve to the outcome", async () => {
    const context = await mockedContext(suite.browser);
    const page = await devPage(context, "radial");
    const result = await page.evaluate(async () => {
      const progress: unknown[] = [];
      const outcome = await window.__KELTO_DEV__!.api.performFileAction(
        "convert",
        ["/home/kelto/a.png", "/home/kelto/b.png"],
        "pdf",
        (done, total, packaging) => progress.push([done, total, packaging]),
      );
      return { progress, outcome, calls: window.__KELTO_MOCK__.callsOf("perform_file_action") };
    });
    expect(result.progress).toEqual([
      [1, 2, false],
      [2, 2, false],
      [2, 2, true],
    ]);
    expect(result.outcome).toEqual({ outputs: ["/home/kelto/a.pdf", "/home/kelto/b.pdf"], message: "outcomeSaved" });
    expect(result.calls).toHaveLength(1);
    expect(result.calls[0].args).toMatchObject({ action: "convert", paths: ["/home/kelto/a.png", "/home/kelto/b.png"], target: "pdf" });
    expect(result.calls[0].args.jobId).toMatch(/^[0-9a-f-]{36}$/);
    await context.close();
  });

  it("fail with the job's error key", async () => {
    const context = await mockedContext(suite.browser);
    const page = await devPage(context, "radial");
    const failure = await page.evaluate(() =>
      window.__KELTO_DEV__!.api.performFileAction("merge", ["/home/kelto/a.png", "/home/kelto/b.pdf"]).then(
        () => "resolved",
        (text) => text,
      ),
    );
    expect(failure).toBe("errMergeKinds");
    await context.close();
  });

  it("run side by side in two windows, each seeing only its own events", async () => {
    const context = await mockedContext(suite.browser);
    const [ring, home] = [await devPage(context, "radial"), await devPage(context, "main")];
    const run = (page: Page, action: string, path: string) =>
      page.evaluate(
        ([action, path]) => {
          const progress: unknown[] = [];
          return window.__KELTO_DEV__!.api
            .performFileAction(action, [path], null, (done, total) => progress.push([done, total]))
            .then((outcome) => ({ outcome, progress }));
        },
        [action, path] as const,
      );
    const [a, b] = await Promise.all([run(ring, "rotate", "/home/kelto/a.png"), run(home, "open", "/home/kelto/b.txt")]);
    expect(a).toEqual({ outcome: { outputs: ["/home/kelto/a (rotated).png"], message: "outcomeSaved" }, progress: [[1, 1]] });
    expect(b).toEqual({ outcome: { outputs: ["/home/kelto/b.txt"], message: "outcomeOpened" }, progress: [] });
    // Both windows heard both jobs' finish events; each runner took only its own.
    await home.waitForFunction(
      () => window.__KELTO_MOCK__.events.filter((e) => e.name === "app://file-action-finished").length === 2,
    );
    await context.close();
  });
});

describe("events between pages", () => {
  it("deliver emitTo to the window with that label only", async () => {
    const context = await mockedContext(suite.browser);
    const home = await devPage(context, "main");
    const editor = await devPage(context, "editor");
    const card = await devPage(context, "result-1");
    const listenIn = (page: Page, name: string) =>
      page.evaluate((name) => {
        (window as unknown as { heard: unknown[] }).heard = [];
        return window.__KELTO_DEV__!.shell.listen(name, ({ payload }) =>
          (window as unknown as { heard: unknown[] }).heard.push(payload),
        ).then(() => undefined);
      }, name);
    await listenIn(editor, "editor://run-ocr");
    await listenIn(card, "editor://run-ocr");
    await home.evaluate(() => window.__KELTO_DEV__!.shell.emitTo("editor", "editor://run-ocr", {}));
    // A broadcast sent after it reaches the card only after anything sent before it.
    await home.evaluate(() => window.__KELTO_MOCK__.emit("drop://cancelled"));
    await card.waitForFunction(() => window.__KELTO_MOCK__.events.some((e) => e.name === "drop://cancelled"));
    await editor.waitForFunction(() => (window as unknown as { heard: unknown[] }).heard.length === 1);
    expect(await editor.evaluate(() => (window as unknown as { heard: unknown[] }).heard)).toEqual([{}]);
    expect(await card.evaluate(() => (window as unknown as { heard: unknown[] }).heard)).toEqual([]);
    expect(await home.evaluate(() => window.__KELTO_MOCK__.callsOf("plugin:event|emit_to")[0].args)).toEqual({
      target: "editor",
      event: "editor://run-ocr",
      payload: {},
    });
    await context.close();
  });

  it("reach every page when the back end sends to all windows", async () => {
    const context = await mockedContext(suite.browser);
    const pages = [await devPage(context, "main"), await devPage(context, "editor")];
    for (const page of pages) {
      await page.evaluate(() =>
        window.__KELTO_DEV__!.shell.listen<string>("app://error", ({ payload }) => {
          (window as unknown as { error: string }).error = payload;
        }),
      );
    }
    await pages[0].evaluate(() => window.__KELTO_MOCK__.emit("app://error", "errNoMonitor"));
    for (const page of pages) {
      await page.waitForFunction(() => (window as unknown as { error?: string }).error === "errNoMonitor");
    }
    await context.close();
  });
});

describe("outside the shell", () => {
  it("has no shell marker and refuses commands", async () => {
    const context = await suite.browser.newContext();
    const { page } = await openPage(context, `${suite.origin}/index.html?view=gallery`);
    await page.waitForFunction(() => window.__KELTO_DEV__ !== undefined);
    const seen = await page.evaluate(async () => ({
      shell: window.__KELTO_DEV__!.shell.isDesktopShell(),
      failure: await window.__KELTO_DEV__!.api.getSettings().then(
        () => "resolved",
        (text) => text,
      ),
    }));
    expect(seen).toEqual({ shell: false, failure: "get_app_settings needs the desktop shell." });
    await context.close();
  });
});
