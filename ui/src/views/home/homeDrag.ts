// Drags over the home window: native file drags from other programs (and the page's own list
// drags as the web view reports them), and drags of a recent item, which land at most once,
// whichever of their three routes reports first.
import type { DragDropEvent } from "../../bridge/shell";
import {
  dragEndPoint,
  dropEffectFor,
  dropTargetAt,
  toLogicalPoint,
  type Box,
  type DropTarget,
  type Point,
} from "./dropRules";
import { observableState, pendingTimers, type Timers } from "../../page/observable";
import { subscriptionSet } from "../../page/subscriptions";

// The drag end of a recent item arrives before the web view has settled its own drop; the
// delay lets a native or page drop land first.
export const LAND_AFTER_DRAG_END_MS = 260;
export const FORGET_RECORD_MS = 500;

export interface DragState {
  externalOver: boolean;
  listDragActive: boolean;
  dropTarget: DropTarget | null;
  dragPaths: string[] | null;
  dragCounter: number;
}

/** A recent item being dragged. */
interface ListDrag {
  path: string;
  landed: boolean;
}

export interface HomeDragDeps {
  inShell: boolean;
  mac: boolean;
  boxes: () => Partial<Record<DropTarget, Box | null>>;
  runDropTarget: (paths: string[], target: DropTarget | null) => void;
  setDropRefusal: (refused: boolean) => Promise<unknown>;
  subscribeDragDrop: (handler: (event: DragDropEvent) => void) => Promise<() => void>;
  listen: (name: string, handler: () => void) => Promise<() => void>;
  timers: Timers;
  /** The web view's device pixel ratio and the window's inner size in CSS pixels. */
  window: () => { ratio: number | undefined; width: number; height: number };
}

export function isDragging(state: DragState): boolean {
  return state.externalOver || state.listDragActive || state.dropTarget !== null;
}

export function isRefused(state: DragState): boolean {
  return isDragging(state) && dropEffectFor(state.dropTarget, state.dragPaths) === "none";
}

export type HomeDrag = ReturnType<typeof createHomeDrag>;

export function createHomeDrag(deps: HomeDragDeps) {
  const cell = observableState<DragState>({
    externalOver: false,
    listDragActive: false,
    dropTarget: null,
    dragPaths: null,
    dragCounter: 0,
  });
  const { get } = cell;
  const pending = pendingTimers(deps.timers);
  let record: ListDrag | null = null;
  let lastPoint: Point | null = null;
  let sent: { refused: boolean; counter: number } | null = null;

  // The back end hears the refusal at start and whenever it or the drag counter changes.
  const sendRefusal = () => {
    if (!deps.inShell) return;
    const state = get();
    const refused = isRefused(state);
    if (sent && sent.refused === refused && sent.counter === state.dragCounter) return;
    sent = { refused, counter: state.dragCounter };
    void deps.setDropRefusal(refused).catch(() => undefined);
  };
  const set = (patch: Partial<DragState>) => {
    cell.set(patch);
    sendRefusal();
  };

  const targetAt = (point: Point) => dropTargetAt(point, deps.boxes());
  const logical = (position: Point) => {
    lastPoint = toLogicalPoint(position, deps.window().ratio, deps.mac);
    return lastPoint;
  };
  const clearDrag = () => set({ externalOver: false, dropTarget: null, dragPaths: null });

  const landRecentDrag = (target: DropTarget | null, which?: ListDrag) => {
    const current = record;
    if (!current || current.landed || (which && which !== current)) return;
    current.landed = true;
    lastPoint = null;
    set({ dropTarget: null, dragPaths: null });
    deps.runDropTarget([current.path], target);
  };

  const onNative = (event: DragDropEvent) => {
    switch (event.type) {
      case "enter":
        set({
          externalOver: true,
          dragCounter: get().dragCounter + 1,
          dropTarget: targetAt(logical(event.position)),
          ...(event.paths.length > 0 ? { dragPaths: event.paths } : {}),
        });
        break;
      case "over":
        set({ dropTarget: targetAt(logical(event.position)) });
        break;
      case "leave":
        set(record ? { externalOver: false, dropTarget: null } : { externalOver: false, dropTarget: null, dragPaths: null });
        break;
      case "drop": {
        const target = targetAt(logical(event.position));
        clearDrag();
        if (record) landRecentDrag(target);
        else deps.runDropTarget(event.paths, target);
        break;
      }
    }
  };

  return {
    get,
    subscribe: cell.subscribe,

    start() {
      const subscriptions = subscriptionSet();
      if (deps.inShell) {
        subscriptions.keep(deps.subscribeDragDrop(onNative));
        subscriptions.keep(deps.listen("drop://cancelled", clearDrag));
      }
      sent = null;
      sendRefusal();
      return () => {
        subscriptions.releaseAll();
        pending.cancelAll();
      };
    },

    /** The native drag events of the web view. */
    native: onNative,

    recentDragStart(path: string) {
      record = { path, landed: false };
      lastPoint = null;
      set({ listDragActive: true, dragCounter: get().dragCounter + 1, dragPaths: [path] });
    },

    recentDragEnd(end: Point) {
      const current = record;
      if (current && !current.landed) {
        const { width, height } = deps.window();
        const point = dragEndPoint(end, lastPoint, { width, height });
        const target = point ? targetAt(point) : null;
        if (target) pending.after(LAND_AFTER_DRAG_END_MS, () => landRecentDrag(target, current));
      }
      set({ dropTarget: null, externalOver: false, listDragActive: false, dragPaths: null });
      pending.after(FORGET_RECORD_MS, () => {
        if (record === current) record = null;
      });
    },

    /** The page's own drag-over; the drop effect to show, or null when no recent item is dragged. */
    rootDragOver(point: Point): "copy" | "none" | null {
      if (!record) return null;
      lastPoint = point;
      const target = targetAt(point);
      set({ dropTarget: target });
      return dropEffectFor(target, [record.path]);
    },

    /** The page's own drop; true when it landed (or tried to land) a recent item. */
    rootDrop(point: Point): boolean {
      if (!record) return false;
      landRecentDrag(targetAt(point));
      return true;
    },
  };
}
