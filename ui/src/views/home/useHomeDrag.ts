import { useCallback, useEffect, useRef, useState, type DragEvent } from "react";
import { api } from "../../bridge/api";
import { listen, subscribeDragDrop, type DragDropEvent } from "../../bridge/shell";
import { isMacPlatform } from "../../page/pageUtils";
import {
  dragEndPoint,
  dropEffectFor,
  dropTargetAt,
  toLogicalPoint,
  type Box,
  type DropTarget,
  type Point,
} from "./dropRules";
import { subscriptionSet } from "./subscriptions";

/** A recent item being dragged; it lands at most once, by whichever route reports first. */
interface ListDrag {
  path: string;
  landed: boolean;
}

// The drag end of a recent item arrives before the web view has settled its own drop; the
// delay lets a native or page drop land first.
const LAND_AFTER_DRAG_END_MS = 260;
const FORGET_RECORD_MS = 500;

export interface HomeDragOptions {
  inShell: boolean;
  boxes: () => Partial<Record<DropTarget, Box | null>>;
  runDropTarget: (paths: string[], target: DropTarget | null) => void;
}

export function useHomeDrag({ inShell, boxes, runDropTarget }: HomeDragOptions) {
  const [externalOver, setExternalOver] = useState(false);
  const [listDragActive, setListDragActive] = useState(false);
  const [dropTarget, setDropTarget] = useState<DropTarget | null>(null);
  const [dragPaths, setDragPaths] = useState<string[] | null>(null);
  const [dragCounter, setDragCounter] = useState(0);
  const record = useRef<ListDrag | null>(null);
  const lastPoint = useRef<Point | null>(null);
  const timers = useRef(new Set<number>());

  // Handlers of events that outlive a render read the latest options through this.
  const latest = useRef({ boxes, runDropTarget });
  latest.current = { boxes, runDropTarget };

  const later = useCallback((ms: number, work: () => void) => {
    const id = window.setTimeout(() => {
      timers.current.delete(id);
      work();
    }, ms);
    timers.current.add(id);
  }, []);

  const targetAt = useCallback((point: Point) => dropTargetAt(point, latest.current.boxes()), []);

  const landRecentDrag = useCallback((target: DropTarget | null, which?: ListDrag) => {
    const current = record.current;
    if (!current || current.landed || (which && which !== current)) return;
    current.landed = true;
    setDropTarget(null);
    lastPoint.current = null;
    setDragPaths(null);
    latest.current.runDropTarget([current.path], target);
  }, []);

  const clearDrag = useCallback(() => {
    setExternalOver(false);
    setDropTarget(null);
    setDragPaths(null);
  }, []);

  useEffect(() => {
    if (!inShell) return;
    const subscriptions = subscriptionSet();
    const logical = (position: Point) => {
      const point = toLogicalPoint(position, window.devicePixelRatio, isMacPlatform);
      lastPoint.current = point;
      return point;
    };
    subscriptions.keep(
      subscribeDragDrop((event: DragDropEvent) => {
        switch (event.type) {
          case "enter":
            setExternalOver(true);
            setDragCounter((n) => n + 1);
            if (event.paths.length > 0) setDragPaths(event.paths);
            setDropTarget(targetAt(logical(event.position)));
            break;
          case "over":
            setDropTarget(targetAt(logical(event.position)));
            break;
          case "leave":
            setExternalOver(false);
            setDropTarget(null);
            if (!record.current) setDragPaths(null);
            break;
          case "drop": {
            const target = targetAt(logical(event.position));
            clearDrag();
            if (record.current) landRecentDrag(target);
            else latest.current.runDropTarget(event.paths, target);
            break;
          }
        }
      }),
    );
    subscriptions.keep(listen("drop://cancelled", clearDrag));
    return () => subscriptions.releaseAll();
  }, [inShell, targetAt, clearDrag, landRecentDrag]);

  useEffect(() => {
    const pending = timers.current;
    return () => {
      pending.forEach((id) => window.clearTimeout(id));
      pending.clear();
    };
  }, []);

  const onRecentDragStart = useCallback((path: string) => {
    record.current = { path, landed: false };
    lastPoint.current = null;
    setListDragActive(true);
    setDragCounter((n) => n + 1);
    setDragPaths([path]);
  }, []);

  const onRecentDragEnd = useCallback(
    (event: DragEvent) => {
      const current = record.current;
      if (current && !current.landed) {
        const end = dragEndPoint({ x: event.clientX, y: event.clientY }, lastPoint.current, {
          width: window.innerWidth,
          height: window.innerHeight,
        });
        const target = end ? targetAt(end) : null;
        if (target) later(LAND_AFTER_DRAG_END_MS, () => landRecentDrag(target, current));
      }
      setDropTarget(null);
      setExternalOver(false);
      setListDragActive(false);
      setDragPaths(null);
      later(FORGET_RECORD_MS, () => {
        if (record.current === current) record.current = null;
      });
    },
    [later, targetAt, landRecentDrag],
  );

  const onRootDragOver = useCallback(
    (event: DragEvent) => {
      const current = record.current;
      if (!current) return;
      event.preventDefault();
      const point = { x: event.clientX, y: event.clientY };
      lastPoint.current = point;
      const target = targetAt(point);
      event.dataTransfer.dropEffect = dropEffectFor(target, [current.path]);
      setDropTarget(target);
    },
    [targetAt],
  );

  const onRootDrop = useCallback(
    (event: DragEvent) => {
      if (!record.current) return;
      event.preventDefault();
      landRecentDrag(targetAt({ x: event.clientX, y: event.clientY }));
    },
    [targetAt, landRecentDrag],
  );

  const dragging = externalOver || listDragActive || dropTarget !== null;
  const refused = dragging && dropEffectFor(dropTarget, dragPaths) === "none";

  useEffect(() => {
    if (inShell) void api.setDropRefusal(refused);
  }, [inShell, refused, dragCounter]);

  return { dragging, dropTarget, dragPaths, onRecentDragStart, onRecentDragEnd, onRootDragOver, onRootDrop };
}
