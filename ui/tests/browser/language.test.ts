import type { BrowserContext, Page } from "playwright-core";
import { describe, expect, inject, it } from "vitest";
import { mockedContext, openPage, usePageServer } from "./harness";


const suite = usePageServer(inject("galleryDir"));

async function gallery(context: BrowserContext, label: string): Promise<Page> {
  const { page } = await openPage(context, `${suite.origin}/index.html?view=gallery&mockLabel=${label}`);
  await page.waitForSelector(".gallery");
  return page;
}

const chooseChinese = (page: Page) => page.getByRole("radio", { name: "简体中文" }).click();
const htmlLang = (page: Page) => page.evaluate(() => document.documentElement.lang);

describe("language", () => {
  it("follows a change made in another window of the same context, without a command", async () => {
    const context = await mockedContext(suite.browser);
    const home = await gallery(context, "main");
    const editor = await gallery(context, "editor");
    await editor.getByRole("button", { name: "Convert files" }).first().waitFor();

    await chooseChinese(home);
    await editor.getByRole("button", { name: "转换文件" }).first().waitFor();

    expect(await htmlLang(home)).toBe("zh-CN");
    expect(await htmlLang(editor)).toBe("en");
    expect(await home.evaluate(() => window.__KELTO_MOCK__.callsOf("set_language").map((c) => c.args))).toEqual([
      { language: "zh" },
    ]);
    expect(await editor.evaluate(() => window.__KELTO_MOCK__.calls)).toEqual([]);
    expect(await editor.evaluate(() => localStorage.getItem("kelto.lang"))).toBe("zh");
    await context.close();
  });

  it("raises the language-error event when the back end refuses, keeping the choice", async () => {
    const context = await mockedContext(suite.browser, { failures: { set_language: "Error: Unknown language." } });
    const page = await gallery(context, "main");
    await page.evaluate(() => {
      window.addEventListener("kelto:language-error", (event) => {
        (window as unknown as { languageError: string }).languageError = (event as CustomEvent<string>).detail;
      });
    });
    await chooseChinese(page);
    await page.waitForFunction(() => (window as unknown as { languageError?: string }).languageError !== undefined);
    expect(await page.evaluate(() => (window as unknown as { languageError: string }).languageError)).toBe("Unknown language.");
    expect(await page.evaluate(() => localStorage.getItem("kelto.lang"))).toBe("zh");
    await page.getByRole("button", { name: "转换文件" }).first().waitFor();
    await context.close();
  });

  it("is stored and announced outside the shell, where no command can fail", async () => {
    const context = await suite.browser.newContext();
    const page = await gallery(context, "main");
    await page.evaluate(() => {
      (window as unknown as { events: string[] }).events = [];
      for (const name of ["kelto:lang", "kelto:language-error"]) {
        window.addEventListener(name, () => (window as unknown as { events: string[] }).events.push(name));
      }
    });
    await chooseChinese(page);
    await page.getByRole("button", { name: "转换文件" }).first().waitFor();
    expect(await page.evaluate(() => (window as unknown as { events: string[] }).events)).toEqual(["kelto:lang"]);
    expect(await htmlLang(page)).toBe("zh-CN");
    await context.close();
  });

  it("starts in Chinese for a Chinese browser with nothing stored, leaving html lang alone", async () => {
    const context = await suite.browser.newContext({ locale: "zh-TW" });
    const page = await gallery(context, "main");
    await page.getByRole("button", { name: "转换文件" }).first().waitFor();
    expect(await htmlLang(page)).toBe("en");
    await context.close();
  });
});
