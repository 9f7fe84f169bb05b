import { useLayoutEffect, type DependencyList, type RefObject } from "react";

const contentFits = (element: HTMLElement) => element.scrollWidth <= element.clientWidth;

/**
 * Sets the attribute `data-fit` of the element to the first of `levels` at which it `fits` (by
 * default: its content does not overflow it), the last when none does, and again whenever its
 * width or `deps` change. The style sheet decides what each later level leaves out (shortcut
 * chips, then labels, ...).
 */
export function useFitLevel(
  ref: RefObject<HTMLElement | null>,
  levels: readonly string[],
  deps: DependencyList,
  fits: (element: HTMLElement) => boolean = contentFits,
): void {
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element || levels.length === 0) return;
    const fit = () => {
      for (const level of levels) {
        element.dataset.fit = level;
        if (fits(element)) return;
      }
    };
    fit();
    let alive = true;
    // Text widths change once the fonts are in.
    document.fonts?.ready.then(() => alive && fit(), () => undefined);
    if (typeof ResizeObserver === "undefined") return () => void (alive = false);
    let width = element.clientWidth;
    const observer = new ResizeObserver(() => {
      if (element.clientWidth === width) return;
      width = element.clientWidth;
      fit();
    });
    observer.observe(element);
    return () => {
      alive = false;
      observer.disconnect();
    };
    // The caller names what changes the content's width; `levels` and `fits` are constants.
  }, deps);
}
