import { useLayoutEffect, useRef, useState, type ComponentPropsWithoutRef } from "react";
import { classNames } from "../page/classNames";
import { middleEllipsis } from "../page/middleEllipsis";

export interface MiddleEllipsisProps extends Omit<ComponentPropsWithoutRef<"span">, "children"> {
  text: string;
  as?: "span" | "strong";
  /** Keep the extension after the cut (on for file names, off for folders). */
  extension?: boolean;
}

let measuring: CanvasRenderingContext2D | null | undefined;

function textWidth(text: string, style: CSSStyleDeclaration): number {
  if (measuring === undefined) measuring = document.createElement("canvas").getContext("2d");
  if (!measuring) return 0;
  // Built from its parts: the "font" shorthand reads empty when a part it cannot express is set.
  measuring.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
  if ("letterSpacing" in measuring) measuring.letterSpacing = style.letterSpacing === "normal" ? "0px" : style.letterSpacing;
  return measuring.measureText(text).width;
}

/**
 * One line of text that, when it is wider than its box, is cut in the middle ("Kelto-…101500.png")
 * rather than at its end. The box must take its width from the layout, not from the text; the
 * cut follows every change of that width.
 */
export function MiddleEllipsis({ text, as: Element = "span", extension = true, className, ...rest }: MiddleEllipsisProps) {
  const ref = useRef<HTMLElement>(null);
  const [shown, setShown] = useState(text);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element || typeof ResizeObserver === "undefined") {
      setShown(text);
      return;
    }
    const fit = () => {
      const style = getComputedStyle(element);
      // Canvas text and laid-out text can differ by a fraction of a pixel.
      const room = element.clientWidth - 1;
      setShown(middleEllipsis(text, (candidate) => textWidth(candidate, style) <= room, { extension }));
    };
    fit();
    const observer = new ResizeObserver(fit);
    observer.observe(element);
    return () => observer.disconnect();
  }, [text, extension]);
  return (
    <Element {...rest} ref={ref} className={classNames("ui-middle-ellipsis", className)}>
      {shown}
    </Element>
  );
}
