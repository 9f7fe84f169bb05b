import { useEffect, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { emitTo, isDesktopShell, listen, openDialog, subscribeDragDrop } from "../../bridge/shell";
import { historyStore } from "../../history/historyStore";
import { onLocalRecentChange, readLocalRecent } from "../../history/localRecent";
import { applyLanguage, currentLanguage, LANGUAGE_ERROR_EVENT, translate } from "../../i18n/language";
import { isMacPlatform } from "../../page/pageUtils";
import { imageExtensions } from "../radial/dropTargets";
import type { DropTarget } from "./dropRules";
import { createHomeDrag } from "./homeDrag";
import { createHomeStore, type HomePage } from "./homeStore";
import { windowTimers } from "../../page/observable";
import { useObservable } from "../../page/useObservable";
import { createRuntimeStore, type RuntimeState } from "./settings/runtimeStore";
import { useUpdateState } from "./settings/useUpdateState";

const page: HomePage = {
  hidden: () => document.hidden,
  onVisibilityChange(listener) {
    document.addEventListener("visibilitychange", listener);
    return () => document.removeEventListener("visibilitychange", listener);
  },
  onLanguageError(listener) {
    const onError = (event: Event) => listener((event as CustomEvent<string>).detail ?? "");
    window.addEventListener(LANGUAGE_ERROR_EVENT, onError);
    return () => window.removeEventListener(LANGUAGE_ERROR_EVENT, onError);
  },
  onLocalRecentChange,
};

function createStores(buttons: Partial<Record<DropTarget, HTMLButtonElement | null>>) {
  const inShell = isDesktopShell();
  const home = createHomeStore({
    inShell,
    api,
    history: historyStore,
    listen,
    emitTo,
    openDialog,
    timers: windowTimers,
    page,
    language: { current: currentLanguage, apply: applyLanguage },
    translate,
    localRecent: readLocalRecent,
    imageExtensions,
    log: (line) => console.error(line),
  });
  const drag = createHomeDrag({
    inShell,
    mac: isMacPlatform,
    boxes: () => {
      const box = (target: DropTarget) => buttons[target]?.getBoundingClientRect() ?? null;
      return { formats: box("formats"), tools: box("tools"), ocr: box("ocr") };
    },
    runDropTarget: home.runDropTarget,
    setDropRefusal: api.setDropRefusal,
    subscribeDragDrop,
    listen: (name, handler) => listen(name, handler),
    timers: windowTimers,
    window: () => ({ ratio: window.devicePixelRatio, width: window.innerWidth, height: window.innerHeight }),
  });
  const runtime = createRuntimeStore({ inShell, api, timers: windowTimers, translate, showToast: home.showToast });
  return { inShell, home, drag, runtime };
}

/**
 * The home window's stores, started while the view is mounted, with the update status and the
 * runtime components that the sheet shows; the big buttons register in `buttons`.
 */
export function useHomeStores() {
  const buttons = useRef<Partial<Record<DropTarget, HTMLButtonElement | null>>>({});
  const [stores] = useState(() => createStores(buttons.current));
  const update = useUpdateState();
  const runtimeView = useObservable(stores.runtime);
  const runtime: RuntimeState = { ...runtimeView, inspect: stores.runtime.inspect, install: stores.runtime.install };
  useEffect(() => {
    const stopRuntime = stores.runtime.start();
    const stopDrag = stores.drag.start();
    const stopHome = stores.home.start();
    return () => {
      stopHome();
      stopDrag();
      stopRuntime();
    };
  }, [stores]);
  return { home: stores.home, drag: stores.drag, update, runtime, buttons: buttons.current };
}
