import { describe, expect, it } from "vitest";
import { createSetupChecks, type SetupApi } from "./setupChecks";

const flush = () => new Promise<void>((resolve) => setImmediate(resolve));

type Replies = Partial<Record<keyof SetupApi, unknown>>;

function harness(replies: Replies, mac = false) {
  const calls: string[] = [];
  const api = new Proxy(
    {},
    {
      get: (_, name: keyof SetupApi) => () => {
        calls.push(name);
        const reply = replies[name];
        return reply instanceof Error ? Promise.reject(reply) : Promise.resolve(reply ?? null);
      },
    },
  ) as SetupApi;
  return { checks: createSetupChecks(api, mac), calls };
}

const allGood: Replies = {
  screenCaptureAccessStatus: true,
  checkOutputAccess: [{ kind: "screenshot", path: "/s", ok: true }],
  hotkeyStatus: { live: true, hotkeys: [], others: [] },
  getRuntimeInfo: { components: [{ available: true, installable: false }] },
};
const component = (available: boolean, installable: boolean) => ({ available, installable });

describe("setup checks", () => {
  it.each([
    { replies: {}, mac: false, row: "capture", detail: "setupCaptureOk", state: "ok", action: undefined },
    { replies: { screenCaptureAccessStatus: false }, mac: false, row: "capture", detail: "screenPermissionPrompt", state: "problem", action: undefined },
    { replies: { screenCaptureAccessStatus: false }, mac: true, row: "capture", detail: "screenPermissionPrompt", state: "problem", action: "openScreenSettings" },
    { replies: { screenCaptureAccessStatus: new Error("x") }, mac: false, row: "capture", detail: "setupCheckFailed", state: "unknown", action: undefined },
    { replies: { checkOutputAccess: [{ kind: "screenshot", path: "/s", ok: false }] }, mac: false, row: "folders", detail: "accessDenied", state: "problem", action: undefined },
    { replies: { hotkeyStatus: { live: false, hotkeys: [], others: [] } }, mac: false, row: "shortcuts", detail: "hotkeysNotLive", state: "problem", action: "hotkeysFix" },
    { replies: { hotkeyStatus: { live: false, hotkeys: [], others: [7] } }, mac: false, row: "shortcuts", detail: "hotkeysDead", state: "problem", action: "hotkeysFix" },
    { replies: { getRuntimeInfo: { components: [component(false, false)] } }, mac: false, row: "tools", detail: "setupToolsMissing", state: "problem", action: undefined },
    { replies: { getRuntimeInfo: { components: [component(false, true), component(true, false)] } }, mac: false, row: "tools", detail: "setupToolsMissing", state: "problem", action: "runtimeOpenPanel" },
    { replies: { getRuntimeInfo: new Error("x") }, mac: false, row: "tools", detail: "setupCheckFailed", state: "unknown", action: undefined },
  ])("$row with $replies (mac $mac)", async ({ replies, mac, row, detail, state, action }) => {
    const h = harness({ ...allGood, ...replies }, mac);
    h.checks.start();
    await flush();
    const shown = h.checks.get().rows.find((candidate) => candidate.id === row);
    expect(shown).toMatchObject({ state, detail });
    expect(shown?.action).toBe(action);
    expect(h.checks.get().rows.filter((other) => other.id !== row).every((other) => other.state === "ok")).toBe(true);
  });

  it("runs once when started again, every time on recheck, and drops results after stop", async () => {
    const h = harness(allGood);
    h.checks.start()();
    h.checks.start();
    await flush();
    expect(h.calls).toEqual(["screenCaptureAccessStatus", "checkOutputAccess", "hotkeyStatus", "getRuntimeInfo"]);
    expect(h.checks.get().folders).toEqual(allGood.checkOutputAccess);
    h.checks.recheck();
    expect(h.checks.get().rows.every((row) => row.state === "checking")).toBe(true);
    await flush();
    expect(h.calls).toHaveLength(8);

    const stopped = harness(allGood);
    stopped.checks.start()();
    await flush();
    expect(stopped.checks.get().rows.every((row) => row.state === "checking")).toBe(true);
    expect(stopped.checks.get().folders).toBeNull();
  });

  it.each([
    { reclaim: { live: true, hotkeys: [], others: [] }, state: "ok", detail: "setupShortcutsOk" },
    { reclaim: { live: false, hotkeys: [], others: [] }, state: "problem", detail: "hotkeysNotLive" },
    { reclaim: new Error("busy"), state: "unknown", detail: "setupCheckFailed" },
  ])("fixing the shortcuts: reclaim answers $reclaim", async ({ reclaim, state, detail }) => {
    const h = harness({ ...allGood, hotkeyStatus: { live: false, hotkeys: [], others: [] }, reclaimHotkeys: reclaim });
    h.checks.start();
    await flush();
    h.checks.act("hotkeysFix");
    await flush();
    expect(h.calls.slice(4)).toEqual(["quitOtherInstances", "reclaimHotkeys"]);
    const row = h.checks.get().rows.find((candidate) => candidate.id === "shortcuts");
    expect(row).toMatchObject({ state, detail });
    expect(row?.action).toBeUndefined();
  });
});
