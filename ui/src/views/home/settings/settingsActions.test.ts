import { describe, expect, it } from "vitest";
import type { AppSettingsView, OutputAccess } from "../../../bridge/types";
import { confirmedValue, createSettingsActions, type SettingsApi, type SwitchField } from "./settingsActions";
import { sampleSettings } from "./sampleSettings";

const flush = () => new Promise<void>((resolve) => setImmediate(resolve));

function harness(options: { reply?: unknown; failure?: unknown; dialog?: unknown; dialogFailure?: unknown } = {}) {
  let settings: AppSettingsView = { ...sampleSettings, dragEnabled: false };
  const seen: boolean[] = [];
  const calls: string[] = [];
  const errors: unknown[] = [];
  let release: (() => void) | null = null;
  const answer = (name: string, args: unknown[], value: unknown) => {
    calls.push(`${name} ${JSON.stringify(args)}`);
    if (options.failure !== undefined) return Promise.reject(options.failure);
    return new Promise((resolve) => {
      release = () => resolve(value);
    });
  };
  const api = new Proxy(
    {},
    {
      get:
        (_, name: string) =>
        (...args: unknown[]) =>
          answer(name, args, name.startsWith("setOutput") || name === "setFileOutputMode" ? { ...settings, screenshotDir: String(args[1] ?? "") } : options.reply),
    },
  ) as SettingsApi;
  const actions = createSettingsActions({
    api,
    openDialog: async () => {
      if (options.dialogFailure !== undefined) throw options.dialogFailure;
      return (options.dialog ?? null) as string | null;
    },
    settings: () => settings,
    change: (next) => {
      settings = typeof next === "function" ? next(settings) : next;
      seen.push(settings.dragEnabled);
    },
    showError: (failure) => errors.push(failure),
  });
  return { actions, calls, errors, seen, settings: () => settings, release: () => release?.() };
}

describe("confirmedValue", () => {
  it.each<[SwitchField, boolean, unknown, boolean]>([
    ["dragEnabled", true, { enabled: false }, false],
    ["dragEnabled", true, { state: { enabled: false }, enabled: true }, false],
    ["dragEnabled", true, { state: {} }, true],
    ["dragEnabled", false, null, false],
    ["autostart", true, { autostart: false, state: { enabled: true } }, false],
    ["autostart", true, { autostart: null, state: { enabled: false } }, false],
    ["updateCheckEnabled", true, { enabled: false }, true],
  ])("%s asked %s with reply %j is %s", (field, asked, reply, confirmed) => {
    expect(confirmedValue(field, asked, reply)).toBe(confirmed);
  });
});

describe("settings actions", () => {
  it("a switch moves at once and then shows what the back end confirmed", async () => {
    const h = harness({ reply: { enabled: false } });
    const done = h.actions.changeSwitch("dragEnabled", true);
    expect(h.settings().dragEnabled).toBe(true);
    h.release();
    await done;
    expect(h.seen).toEqual([true, false]);
    expect(h.calls).toEqual(["setDragEnabled [true]"]);
  });

  it("a failed switch puts back what was shown and shows the error", async () => {
    const h = harness({ failure: "errSettingsWrite" });
    await h.actions.changeSwitch("dragEnabled", true);
    expect(h.seen).toEqual([true, false]);
    expect(h.errors).toEqual(["errSettingsWrite"]);
  });

  it.each([
    { dialog: null, changed: false, calls: [], shown: sampleSettings.screenshotDir },
    { dialog: "", changed: false, calls: [], shown: sampleSettings.screenshotDir },
    { dialog: "/shots", changed: true, calls: ['setOutputDirectory ["screenshot","/shots"]'], shown: "/shots" },
  ])("choosing a folder that answers $dialog", async ({ dialog, changed, calls, shown }) => {
    const h = harness({ dialog });
    const done = h.actions.chooseFolder("screenshot");
    await flush();
    h.release();
    expect(await done).toBe(changed);
    expect(h.calls).toEqual(calls);
    expect(h.settings().screenshotDir).toBe(shown);
  });

  it.each([
    { options: { dialogFailure: "errDialog" }, changed: false, calls: 0 },
    { options: { dialog: "/shots", failure: "errNotWritable" }, changed: true, calls: 1 },
  ])("a failed folder choice keeps the settings: $options", async ({ options, changed, calls }) => {
    const h = harness(options);
    expect(await h.actions.chooseFolder("screenshot")).toBe(changed);
    expect(h.calls).toHaveLength(calls);
    expect(h.errors).toHaveLength(1);
    expect(h.settings().screenshotDir).toBe(sampleSettings.screenshotDir);
  });

  it("the access check shows that it runs, then its rows; a failure shows the error and keeps none", async () => {
    const rows: OutputAccess[] = [{ kind: "screenshot", path: "/shots", ok: true }];
    const h = harness({ reply: rows });
    const check = h.actions.accessCheck();
    const done = check.check();
    expect(check.get()).toEqual({ rows: null, checking: true });
    h.release();
    await done;
    expect(check.get()).toEqual({ rows, checking: false });
    check.clear();
    expect(check.get().rows).toBeNull();

    const failing = harness({ failure: "errDenied" });
    const other = failing.actions.accessCheck();
    await other.check();
    expect([other.get(), failing.errors]).toEqual([{ rows: null, checking: false }, ["errDenied"]]);
  });
});
