import { useCallback, useEffect, useRef, useState } from "react";
import { toastDurations } from "../../i18n/lookupText";

/** The home window's one toast: a newer text replaces the older at once and keeps its own time. */
export function useHomeToast() {
  const [toast, setToast] = useState<{ text: string; id: number } | null>(null);
  const timer = useRef<number | undefined>(undefined);
  const counter = useRef(0);

  const showHomeToast = useCallback((text: string, duration: number = toastDurations.notice) => {
    window.clearTimeout(timer.current);
    counter.current += 1;
    setToast({ text, id: counter.current });
    timer.current = window.setTimeout(() => setToast(null), duration);
  }, []);

  useEffect(() => () => window.clearTimeout(timer.current), []);

  return { toast, showHomeToast };
}
