import { readdir, readFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, expect, inject, it } from "vitest";
import { openPage, usePageServer } from "./harness";

const productDir = inject("productDir");

const suite = usePageServer(productDir);

describe("the built page files", () => {
  it("hold a document with one module script and one style sheet", async () => {
    const html = await readFile(join(productDir, "index.html"), "utf8");
    expect(html).toMatch(/^<!doctype html>\s*<html lang="en">/i);
    const head = html.slice(html.indexOf("<head>"), html.indexOf("</head>"));
    const order = [
      '<meta charset="UTF-8" />',
      '<meta name="viewport" content="width=device-width, initial-scale=1.0" />',
      '<meta name="theme-color" content="#f4a261" />',
      "<title>Kelto</title>",
      '<script type="module" crossorigin src="/assets/index-',
      '<link rel="stylesheet" crossorigin href="/assets/index-',
    ].map((piece) => head.indexOf(piece));
    expect(order.every((at) => at >= 0)).toBe(true);
    expect([...order].sort((a, b) => a - b)).toEqual(order);
    expect(head.match(/<script/g)).toHaveLength(1);
    expect(head.match(/<link/g)).toHaveLength(1);
    expect(html).toMatch(/<body>\s*<div id="root"><\/div>\s*<\/body>/);

    const assets = await readdir(join(productDir, "assets"));
    const script = /src="\/assets\/(index-[\w-]+\.js)"/.exec(head)![1];
    const sheet = /href="\/assets\/(index-[\w-]+\.css)"/.exec(head)![1];
    expect(assets).toContain(script);
    expect(assets).toContain(sheet);
    const top = await readdir(productDir);
    expect(top).toEqual(expect.arrayContaining(["index.html", "kelto-icon.png", "demo-preview.svg"]));
  });

  it("leave the development gallery out", async () => {
    const assets = await readdir(join(productDir, "assets"));
    expect(assets.some((name) => /gallery/i.test(name))).toBe(false);
    for (const name of assets.filter((n) => n.endsWith(".js"))) {
      const code = await readFile(join(productDir, "assets", name), "utf8");
      expect(code).not.toContain("__KELTO_DEV__");
      expect(code).not.toContain("GalleryView");
    }
  });
});

describe("the view router", () => {
  const transparent = "rgba(0, 0, 0, 0)";
  it.each([
    ["", "main", "rgb(245, 238, 231)"],
    ["?view=", "main", "rgb(245, 238, 231)"],
    ["?view=Main", "main", "rgb(245, 238, 231)"],
    ["?view=settings", "main", "rgb(245, 238, 231)"],
    ["?view=gallery", "main", "rgb(245, 238, 231)"],
    ["?view=main", "main", "rgb(245, 238, 231)"],
    ["?view=editor", "editor", "rgb(244, 239, 233)"],
    ["?view=pin", "pin", "rgb(32, 27, 24)"],
    ["?view=radial", "radial", transparent],
    ["?view=capture", "capture", transparent],
    ["?view=recorder", "recorder", transparent],
    ["?view=result-card&info=00", "result-card", transparent],
    ["?view=share-notice", "share-notice", transparent],
  ])("index.html%s shows %s", async (search, view, background) => {
    const context = await suite.browser.newContext();
    const { page, errors } = await openPage(context, `${suite.origin}/index.html${search}`);
    const seen = await page.evaluate(() => ({
      view: document.body.dataset.view,
      placeholder: document.querySelector("[data-placeholder]")?.getAttribute("data-placeholder"),
      body: getComputedStyle(document.body).backgroundColor,
      html: getComputedStyle(document.documentElement).backgroundColor,
      root: getComputedStyle(document.getElementById("root")!).backgroundColor,
    }));
    expect(seen.view).toBe(view);
    // A view that is built shows no placeholder; one that is not shows its own.
    expect([view, undefined]).toContain(seen.placeholder);
    expect(seen.body).toBe(background);
    if (view === "pin") {
      expect(seen.html).toBe(background);
      expect(seen.root).toBe(background);
    } else {
      expect(seen.html).toBe(transparent);
    }
    expect(errors).toEqual([]);
    await context.close();
  });

  it("loads the document for a path that is not a page file, with a fragment", async () => {
    const context = await suite.browser.newContext();
    const { page } = await openPage(context, `${suite.origin}/assets/?view=radial#x`);
    expect(await page.evaluate(() => document.body.dataset.view)).toBe("radial");
    await context.close();
  });
});
