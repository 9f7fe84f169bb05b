// The pin's store wired to the real bridge, the page's image decoding, frames and window events.
import { api } from "../../bridge/api";
import { isDesktopShell, listen, writeClipboardImage } from "../../bridge/shell";
import { translate } from "../../i18n/language";
import { decodeHexParam } from "../../page/pageUtils";
import type { PinDeps } from "./pinStore";

export function pagePinDeps(): PinDeps {
  return {
    inShell: isDesktopShell(),
    api,
    listen,
    writeClipboardImage,
    decode: (src) =>
      new Promise((resolve, reject) => {
        const probe = new Image();
        probe.onload = () => resolve();
        probe.onerror = () => reject(new Error("undecodable"));
        probe.src = src;
      }),
    // Two frames: the first runs before the new picture is painted, the second after.
    afterPaint: (then) => requestAnimationFrame(() => requestAnimationFrame(then)),
    onFocus(listener) {
      window.addEventListener("focus", listener);
      return () => window.removeEventListener("focus", listener);
    },
    onVisible(listener) {
      const onChange = () => document.visibilityState === "visible" && listener();
      document.addEventListener("visibilitychange", onChange);
      return () => document.removeEventListener("visibilitychange", onChange);
    },
    translate: (key) => translate(key),
    initialPath: decodeHexParam(new URLSearchParams(location.search).get("path")),
  };
}
