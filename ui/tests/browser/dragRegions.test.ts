import type { Page } from "playwright-core";
import { afterEach, describe, expect, inject, it } from "vitest";
import { mockedContext, openPage, usePageServer, type MockConfig } from "./harness";

// Drag regions move the window only once the pointer moves with the button held, and a double
// press toggles the maximised state only on a title bar: elsewhere the double click is the view's.

const suite = usePageServer(inject("productDir"));

let open: Page[] = [];
afterEach(async () => {
  for (const page of open) await page.context().close();
  open = [];
});

const pinned = {
  id: 1,
  path: "/home/kelto/Pictures/pin-1.png",
  dataUrl:
    "data:image/svg+xml;base64," +
    btoa('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"><rect width="40" height="30" fill="#e07040"/></svg>'),
  width: 40,
  height: 30,
};

const windows: Record<string, { size: { width: number; height: number }; config: MockConfig; ready: string }> = {
  pin: { size: { width: 360, height: 360 }, config: { state: { pinned } }, ready: ".pin-picture" },
  main: { size: { width: 1080, height: 720 }, config: { state: { settings: { setupReviewed: true } } }, ready: ".home-bar" },
  editor: {
    size: { width: 1120, height: 780 },
    config: { state: { editorSession: { path: "/home/kelto/Pictures/shot.png", kind: "image" } } },
    ready: ".editor-titlebar",
  },
};

async function view(name: string): Promise<Page> {
  const { size, config, ready } = windows[name];
  const context = await mockedContext(suite.browser, config, { viewport: size });
  const { page } = await openPage(context, `${suite.origin}/index.html?view=${name}`);
  open.push(page);
  await page.waitForSelector(ready);
  return page;
}

/** A point of the element that the element itself takes, not one of its children. */
async function ownPoint(page: Page, selector: string): Promise<{ x: number; y: number }> {
  const point = await page.evaluate((selector) => {
    const element = document.querySelector(selector)!;
    const box = element.getBoundingClientRect();
    for (let dy = 0.5; dy > 0.05; dy -= 0.1) {
      for (let dx = 0.5; dx > 0.02; dx -= 0.02) {
        for (const x of [box.left + box.width * dx, box.right - box.width * dx]) {
          const y = box.top + box.height * dy;
          if (document.elementFromPoint(x, y) === element) return { x, y };
        }
      }
    }
    return null;
  }, selector);
  if (!point) throw new Error(`no point of ${selector} is its own`);
  return point;
}

type Gesture = "click" | "double click" | "drag" | "press with a tremble";

async function perform(page: Page, gesture: Gesture, { x, y }: { x: number; y: number }) {
  await page.mouse.move(x, y);
  if (gesture === "double click") return page.mouse.dblclick(x, y);
  await page.mouse.down();
  if (gesture === "drag") await page.mouse.move(x + 24, y + 10, { steps: 4 });
  if (gesture === "press with a tremble") await page.mouse.move(x + 2, y + 1);
  await page.mouse.up();
}

const counted = ["plugin:window|start_dragging", "plugin:window|internal_toggle_maximize", "close_pin"] as const;

interface Case {
  window: string;
  region: string;
  gesture: Gesture;
  calls: Partial<Record<(typeof counted)[number], number>>;
}

const cases: Case[] = [
  { window: "pin", region: ".pin-picture", gesture: "double click", calls: { close_pin: 1 } },
  { window: "pin", region: ".pin-picture", gesture: "drag", calls: { "plugin:window|start_dragging": 1 } },
  { window: "pin", region: ".pin-picture", gesture: "click", calls: {} },
  { window: "pin", region: ".pin-picture", gesture: "press with a tremble", calls: {} },
  { window: "main", region: ".home-bar", gesture: "double click", calls: { "plugin:window|internal_toggle_maximize": 1 } },
  { window: "main", region: ".home-bar", gesture: "drag", calls: { "plugin:window|start_dragging": 1 } },
  { window: "main", region: ".home-bar", gesture: "click", calls: {} },
  { window: "editor", region: ".editor-title", gesture: "double click", calls: { "plugin:window|internal_toggle_maximize": 1 } },
];

describe("drag regions", () => {
  it.each(cases)("$gesture on $region of the $window window", async ({ window: name, region, gesture, calls }) => {
    const page = await view(name);
    const point = await ownPoint(page, region);
    // The page has run its handlers of every mouse event once the gesture's last event is sent.
    await perform(page, gesture, point);
    const made = await page.evaluate(
      (names) => Object.fromEntries(names.map((name) => [name, window.__KELTO_MOCK__.callsOf(name).length])),
      [...counted],
    );
    expect(made).toEqual(Object.fromEntries(counted.map((name) => [name, calls[name] ?? 0])));
    // A move that begins once the pointer has gone a little way still starts from the press.
    const starts = await page.evaluate(() =>
      window.__KELTO_MOCK__.callsOf("plugin:window|start_dragging").map(({ args }) => [Number(args.x), Number(args.y)]),
    );
    for (const [x, y] of starts) {
      expect(Math.abs(x - point.x)).toBeLessThanOrEqual(1);
      expect(Math.abs(y - point.y)).toBeLessThanOrEqual(1);
    }
  });
});
