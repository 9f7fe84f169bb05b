import { useCallback, useEffect, useState } from "react";
import type { Language } from "../bridge/types";
import { applyLanguage, currentLanguage, LANGUAGE_EVENT } from "./language";
import { lookupText, type TextValues } from "./lookupText";

/** The view's language; it follows changes made in this window and in every other one. */
export function useI18n() {
  const [lang, setLangState] = useState<Language>(currentLanguage);

  useEffect(() => {
    const follow = () => setLangState(currentLanguage());
    window.addEventListener(LANGUAGE_EVENT, follow);
    window.addEventListener("storage", follow);
    return () => {
      window.removeEventListener(LANGUAGE_EVENT, follow);
      window.removeEventListener("storage", follow);
    };
  }, []);

  const t = useCallback((key: string, values?: TextValues) => lookupText(lang, key, values), [lang]);
  const setLang = useCallback((next: Language) => {
    void applyLanguage(next);
    setLangState(next);
  }, []);

  return { lang, setLang, t };
}
