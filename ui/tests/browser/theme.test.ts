import { mkdir } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import type { Browser, Page } from "playwright-core";
import { describe, expect, inject, it } from "vitest";
import { openPage, usePageServer } from "./harness";

const outputDir = fileURLToPath(new URL("../../test-output/", import.meta.url));

const suite = usePageServer(inject("galleryDir"));

async function gallery(options: Parameters<Browser["newContext"]>[0] = {}): Promise<Page> {
  const context = await suite.browser.newContext({ viewport: { width: 1280, height: 900 }, ...options });
  const { page, errors } = await openPage(context, `${suite.origin}/index.html?view=gallery`);
  await page.waitForSelector(".gallery");
  expect(errors).toEqual([]);
  return page;
}

describe("the kit's theme in chromium", () => {
  it("draws the gallery, saved as a screenshot for review", async () => {
    const page = await gallery();
    await mkdir(outputDir, { recursive: true });
    const path = `${outputDir}gallery.png`;
    // What the picture shows: every family of the kit, each button variant in its three states.
    const drawn = await page.evaluate(() => ({
      sections: [...document.querySelectorAll(".gallery .ui-section-title__copy")].map((el) => el.textContent),
      buttonsPerVariant: [...document.querySelectorAll(".gallery-grid .gallery-cell")].map((cell) => cell.querySelectorAll("button").length),
    }));
    expect(drawn.sections).toEqual([
      "Button",
      "Surface",
      "Badge · Banner",
      "SwitchRow · SegmentedControl · Checkbox",
      "TextInput · TextArea · SearchField",
      "ProgressBar",
      "EmptyState · Toast · Toolbar · Kbd · InlineCode",
    ]);
    expect(drawn.buttonsPerVariant.length).toBeGreaterThan(1);
    expect(new Set(drawn.buttonsPerVariant)).toEqual(new Set([3]));
    const box = (await page.locator(".gallery").boundingBox())!;
    const picture = await page.locator(".gallery").screenshot({ path, animations: "disabled" });
    // A PNG of the gallery's own size: its width and height stand at bytes 16 to 23.
    expect([picture.readUInt32BE(16), picture.readUInt32BE(20)]).toEqual([Math.round(box.width), Math.round(box.height)]);
    // The whole gallery scrolls inside its own region; a full-length picture is easier to review.
    await page.evaluate(() => {
      document.body.style.overflow = "visible";
      for (const el of [document.documentElement, document.body, document.getElementById("root")!, document.querySelector<HTMLElement>(".gallery")!]) {
        el.style.height = "auto";
        el.style.overflow = "visible";
      }
    });
    await page.screenshot({ path: `${outputDir}gallery-full.png`, fullPage: true, animations: "disabled" });
    console.log(`gallery screenshots: ${path}, ${outputDir}gallery-full.png`);
    await page.context().close();
  });

  it("applies the variables, sizes and variants of the style sheet", async () => {
    const page = await gallery();
    const seen = await page.evaluate(() => {
      const style = (el: Element | null) => getComputedStyle(el!);
      const button = (variant: string) => document.querySelector(`.gallery-cell .ui-button--${variant}:not(.is-active):not(:disabled)`);
      const sizes = ["xs", "sm", "md", "lg", "xl"].map((size) => {
        const s = style(document.querySelector(`.ui-button--secondary.ui-button--${size}`));
        return [s.height, s.paddingLeft, s.borderTopLeftRadius, s.fontSize].join(" ");
      });
      const inset = style(document.querySelector('[data-variant="inset"]'));
      return {
        accent: style(document.documentElement).getPropertyValue("--ui-accent").trim(),
        font: style(document.body).fontFamily,
        sizes,
        primaryColor: style(button("primary")).color,
        primaryImage: style(button("primary")).backgroundImage,
        disabledOpacity: style(document.querySelector(".gallery-cell .ui-button:disabled")).opacity,
        insetRadius: inset.borderTopLeftRadius,
        insetShadow: inset.boxShadow,
        switchOn: style(document.querySelector('.ui-switch[aria-checked="true"]')).backgroundColor,
        checkedSegment: style(document.querySelector('.ui-segmented__item[aria-checked="true"]')).backgroundColor,
        dropTarget: style(document.querySelector(".ui-button--primary.is-drop-target")).transform,
        unavailable: style(document.querySelector(".is-drop-unavailable")).pointerEvents,
        toastAnimation: style(document.querySelector(".ui-toast")).animationName,
        spinAnimation: style(document.querySelector(".spin")).animationName,
      };
    });
    expect(seen.accent).toBe("#f26a33");
    expect(seen.font).toContain("Segoe UI");
    expect(seen.sizes).toEqual(["26px 9px 10px 11px", "32px 11px 10px 12.5px", "36px 13px 13px 14.5px", "44px 17px 13px 16px", "46px 20px 13px 16px"]);
    expect(seen.primaryColor).toBe("rgb(255, 248, 242)");
    expect(seen.primaryImage).toContain("linear-gradient");
    expect(seen.disabledOpacity).toBe("0.55");
    expect(seen.insetRadius).toBe("16px");
    expect(seen.insetShadow).toBe("none");
    expect(seen.switchOn).toBe("rgb(242, 106, 51)");
    expect(seen.checkedSegment).toBe("rgb(255, 255, 255)");
    expect(seen.dropTarget).toMatch(/^matrix\(1\.04, 0, 0, 1\.04, 0, -3\)$/);
    expect(seen.unavailable).toBe("none");
    expect(seen.toastAnimation).toBe("ui-toast-in");
    expect(seen.spinAnimation).toBe("ui-spin");
    await page.context().close();
  });

  it("keeps a hovered primary button's light text", async () => {
    // Reduced motion makes the colour change at once instead of over a transition.
    const page = await gallery({ reducedMotion: "reduce" });
    const primary = page.locator(".gallery-cell .ui-button--primary:not(.is-active):not(:disabled)");
    await primary.hover();
    expect(await primary.evaluate((el) => getComputedStyle(el).color)).toBe("rgb(255, 248, 242)");
    const secondary = page.locator(".gallery-cell .ui-button--secondary:not(.is-active):not(:disabled)");
    await secondary.hover();
    expect(await secondary.evaluate((el) => getComputedStyle(el).color)).toBe("rgb(52, 32, 25)");
    await page.context().close();
  });

  it("drops the entry animation and transitions under reduced motion, but still spins loaders", async () => {
    const page = await gallery({ reducedMotion: "reduce" });
    const seen = await page.evaluate(() => ({
      toast: getComputedStyle(document.querySelector(".ui-toast")!).animationName,
      sweep: getComputedStyle(document.querySelector(".ui-progress--indeterminate .ui-progress__fill")!).animationName,
      button: getComputedStyle(document.querySelector(".ui-button")!).transitionProperty,
      spin: getComputedStyle(document.querySelector(".spin")!).animationName,
    }));
    expect(seen).toEqual({ toast: "none", sweep: "none", button: "none", spin: "ui-spin" });
    await page.context().close();
  });
});
