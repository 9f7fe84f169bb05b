import { api } from "../bridge/api";
import { isDesktopShell } from "../bridge/shell";
import type { Language } from "../bridge/types";
import { errorText } from "../page/pageUtils";
import { lookupText, type TextValues } from "./lookupText";

/** Shared by every window of the page's origin; other windows follow it through "storage". */
export const LANGUAGE_STORAGE_KEY = "kelto.lang";
export const LANGUAGE_EVENT = "kelto:lang";
export const LANGUAGE_ERROR_EVENT = "kelto:language-error";

function storedLanguage(): string | null {
  try {
    return globalThis.localStorage?.getItem(LANGUAGE_STORAGE_KEY) ?? null;
  } catch {
    return null;
  }
}

/** The stored choice, else Chinese for a "zh…" browser language, else English; read afresh each time. */
export function currentLanguage(): Language {
  const stored = storedLanguage();
  if (stored === "en" || stored === "zh") return stored;
  const preferred = (globalThis.navigator?.language ?? "").toLowerCase();
  return preferred.startsWith("zh") ? "zh" : "en";
}

/** For code outside a view's drawing, such as event handlers that build messages. */
export function translate(key: string, values?: TextValues): string {
  return lookupText(currentLanguage(), key, values);
}

/**
 * Makes `lang` the page's language: stores it, marks the document, tells this window's views,
 * and inside the shell hands it to the back end (for the tray menu and the settings file).
 * A refusal there leaves the page's choice in force and is announced as a DOM event.
 */
export async function applyLanguage(lang: Language): Promise<void> {
  try {
    localStorage.setItem(LANGUAGE_STORAGE_KEY, lang);
  } catch (failure) {
    console.error(`kelto: could not store the language: ${errorText(failure)}`);
  }
  document.documentElement.lang = lang === "zh" ? "zh-CN" : "en";
  window.dispatchEvent(new Event(LANGUAGE_EVENT));
  if (!isDesktopShell()) return;
  try {
    await api.setLanguage(lang);
  } catch (failure) {
    window.dispatchEvent(new CustomEvent<string>(LANGUAGE_ERROR_EVENT, { detail: errorText(failure) }));
  }
}
