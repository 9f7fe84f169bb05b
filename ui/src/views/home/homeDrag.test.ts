import { describe, expect, it } from "vitest";
import type { DragDropEvent } from "../../bridge/shell";
import type { DropTarget } from "./dropRules";
import { createHomeDrag, FORGET_RECORD_MS, isDragging, LAND_AFTER_DRAG_END_MS } from "./homeDrag";
import { manualTimers } from "../../page/manualTimers";

// Three buttons side by side, 100 by 40 CSS pixels, 40 apart.
const boxes = {
  formats: { left: 0, top: 100, right: 100, bottom: 140 },
  tools: { left: 140, top: 100, right: 240, bottom: 140 },
  ocr: { left: 280, top: 100, right: 380, bottom: 140 },
};
const on = { formats: { x: 50, y: 120 }, tools: { x: 190, y: 120 }, ocr: { x: 330, y: 120 }, none: { x: 600, y: 400 } };

function harness(options: { inShell?: boolean; ratio?: number } = {}) {
  const drops: string[] = [];
  const refusals: boolean[] = [];
  let handler: ((event: DragDropEvent) => void) | null = null;
  let cancelled: (() => void) | null = null;
  const clock = manualTimers();
  const drag = createHomeDrag({
    inShell: options.inShell ?? true,
    mac: false,
    boxes: () => boxes as Partial<Record<DropTarget, DOMRect>>,
    runDropTarget: (paths, target) => void drops.push(`${target} ${paths.join(",")}`),
    setDropRefusal: async (refused) => void refusals.push(refused),
    subscribeDragDrop: async (next) => {
      handler = next;
      return () => (handler = null);
    },
    listen: async (_, next) => {
      cancelled = next;
      return () => (cancelled = null);
    },
    timers: clock.timers,
    window: () => ({ ratio: options.ratio ?? 2, width: 800, height: 600 }),
  });
  const physical = (point: { x: number; y: number }) => ({ x: point.x * (options.ratio ?? 2), y: point.y * (options.ratio ?? 2) });
  return {
    drag,
    drops,
    refusals,
    clock,
    subscribed: () => handler !== null && cancelled !== null,
    native: (event: DragDropEvent) => handler?.(event),
    enter: (paths: string[], point: { x: number; y: number }) => handler?.({ type: "enter", paths, position: physical(point) }),
    over: (point: { x: number; y: number }) => handler?.({ type: "over", position: physical(point) }),
    drop: (paths: string[], point: { x: number; y: number }) => handler?.({ type: "drop", paths, position: physical(point) }),
    cancel: () => cancelled?.(),
  };
}

const started = async (options?: Parameters<typeof harness>[0]) => {
  const h = harness(options);
  h.drag.start();
  await Promise.resolve();
  return h;
};

describe("home drags: native file drags", () => {
  it.each([
    { paths: ["/a.png", "/b.png"], at: on.formats, drop: "formats /a.png,/b.png", refusedOver: false },
    { paths: ["/a.png", "/b.doc"], at: on.formats, drop: "formats /a.png,/b.doc", refusedOver: true },
    { paths: ["/a.png", "/b.doc"], at: on.tools, drop: "tools /a.png,/b.doc", refusedOver: false },
    { paths: ["/a.png"], at: on.none, drop: "null /a.png", refusedOver: true },
    { paths: ["/a.png"], at: { x: 108, y: 90 }, drop: "formats /a.png", refusedOver: false },
  ])("$paths over and dropped at $at", async ({ paths, at, drop, refusedOver }) => {
    const h = await started();
    h.enter(paths, on.none);
    expect(h.drag.get()).toMatchObject({ externalOver: true, dropTarget: null, dragPaths: paths, dragCounter: 1 });
    h.over(at);
    expect(h.refusals.at(-1)).toBe(refusedOver);
    h.drop(paths, at);
    expect(h.drops).toEqual([drop]);
    expect(isDragging(h.drag.get())).toBe(false);
    expect(h.drag.get()).toMatchObject({ dropTarget: null, dragPaths: null });
    expect(h.refusals.at(-1)).toBe(false);
  });

  it("tells the back end the refusal at start and whenever it or the drag counter changes", async () => {
    const h = await started();
    h.enter(["/a.doc"], on.tools);
    h.over(on.tools);
    h.over(on.formats);
    h.over(on.formats);
    h.native({ type: "leave" });
    h.enter([], on.tools);
    expect(h.drag.get().dragPaths).toBeNull();
    expect(h.refusals).toEqual([false, false, true, false, false]);
  });

  it("leave and the cancel event clear the drag", async () => {
    const h = await started();
    h.enter(["/a.png"], on.ocr);
    expect(h.drag.get().dropTarget).toBe("ocr");
    h.native({ type: "leave" });
    expect(h.drag.get()).toMatchObject({ externalOver: false, dropTarget: null, dragPaths: null });
    h.enter(["/a.png"], on.ocr);
    h.cancel();
    expect(h.drag.get()).toMatchObject({ externalOver: false, dropTarget: null, dragPaths: null });
  });

  it("outside the shell hears no native drags and sends no refusal", async () => {
    const h = await started({ inShell: false });
    expect([h.subscribed(), h.refusals]).toEqual([false, []]);
  });

  it("lets go of its subscriptions and timers when stopped", async () => {
    const h = harness();
    const stop = h.drag.start();
    await Promise.resolve();
    h.drag.recentDragStart("/a.png");
    h.drag.recentDragEnd(on.ocr);
    stop();
    h.clock.advance(1000);
    expect([h.subscribed(), h.clock.pending, h.drops]).toEqual([false, 0, []]);
  });
});

type Route = "page" | "native" | "end";

describe("home drags: a recent item", () => {
  it.each([
    { routes: ["page", "native", "end"] as Route[] },
    { routes: ["native", "page", "end"] as Route[] },
    { routes: ["end", "native", "page"] as Route[] },
    { routes: ["end"] as Route[] },
  ])("lands once by $routes", async ({ routes }) => {
    const h = await started();
    h.drag.recentDragStart("/a.png");
    expect(h.drag.get()).toMatchObject({ listDragActive: true, dragPaths: ["/a.png"], dragCounter: 1 });
    expect(h.drag.rootDragOver(on.ocr)).toBe("copy");
    for (const route of routes) {
      if (route === "page") expect(h.drag.rootDrop(on.ocr)).toBe(true);
      if (route === "native") h.drop([], on.ocr);
      if (route === "end") h.drag.recentDragEnd(on.ocr);
    }
    h.clock.advance(LAND_AFTER_DRAG_END_MS);
    expect(h.drops).toEqual(["ocr /a.png"]);
    expect(isDragging(h.drag.get())).toBe(false);
  });

  it.each([
    { end: { x: 0, y: 0 }, over: on.tools, drops: ["tools /a.png"] },
    { end: { x: 0, y: 0 }, over: null, drops: [] },
    { end: { x: -5, y: 120 }, over: on.formats, drops: [] },
    { end: { x: 330, y: 601 }, over: on.ocr, drops: [] },
    { end: on.formats, over: on.tools, drops: ["formats /a.png"] },
    { end: on.none, over: on.tools, drops: [] },
  ])("a drag end at $end after passing $over", async ({ end, over, drops }) => {
    const h = await started();
    h.drag.recentDragStart("/a.png");
    if (over) h.drag.rootDragOver(over);
    h.drag.recentDragEnd(end);
    h.clock.advance(LAND_AFTER_DRAG_END_MS - 1);
    expect(h.drops).toEqual([]);
    h.clock.advance(1);
    expect(h.drops).toEqual(drops);
  });

  it("offers no drop effect for a refused target and none at all without a recent drag", async () => {
    const h = await started();
    expect(h.drag.rootDragOver(on.formats)).toBeNull();
    expect(h.drag.rootDrop(on.formats)).toBe(false);
    h.drag.recentDragStart("/a.part");
    expect(h.drag.rootDragOver(on.formats)).toBe("none");
    expect(h.drag.rootDragOver(on.tools)).toBe("copy");
    expect(h.refusals.at(-1)).toBe(false);
  });

  it("a native drop soon after the drag end lands the item; later ones use their own paths", async () => {
    const h = await started();
    h.drag.recentDragStart("/a.png");
    h.drag.recentDragEnd(on.none);
    h.drop(["/b.png"], on.tools);
    expect(h.drops).toEqual(["tools /a.png"]);
    h.clock.advance(FORGET_RECORD_MS);
    h.drop(["/b.png"], on.tools);
    expect(h.drops).toEqual(["tools /a.png", "tools /b.png"]);
  });

  it("a new drag is not landed by the old drag's late end", async () => {
    const h = await started();
    h.drag.recentDragStart("/a.png");
    h.drag.recentDragEnd(on.formats);
    h.drag.recentDragStart("/b.png");
    h.clock.advance(LAND_AFTER_DRAG_END_MS);
    expect(h.drops).toEqual([]);
    h.drag.rootDrop(on.tools);
    expect(h.drops).toEqual(["tools /b.png"]);
  });
});
