import { describe, expect, it } from "vitest";
import type { MachineInfo, RuntimeComponent } from "../../../bridge/types";
import { toastDurations } from "../../../i18n/lookupText";
import { manualTimers } from "../../../page/manualTimers";
import { createRuntimeStore, FIRST_INSPECTION_MS } from "./runtimeStore";

const flush = () => new Promise<void>((resolve) => setImmediate(resolve));

const component = (id: string, changes: Partial<RuntimeComponent> = {}): RuntimeComponent => ({
  id,
  name: `Tool ${id}`,
  category: "documents",
  role: "",
  source: "external",
  available: false,
  installable: true,
  version: null,
  path: null,
  package: `pkg-${id}`,
  ...changes,
});
const info = (components: RuntimeComponent[]): MachineInfo => ({
  platform: "linux",
  architecture: "x86_64",
  osVersion: "Debian 12",
  appVersion: "0.1",
  components,
});

function harness(options: { inShell?: boolean; install?: unknown; inspect?: unknown[] } = {}) {
  const calls: string[] = [];
  const toasts: Array<[string, number]> = [];
  const inspections = [...(options.inspect ?? [info([component("a"), component("b")])])];
  let held: (() => void) | null = null;
  const clock = manualTimers();
  const store = createRuntimeStore({
    inShell: options.inShell ?? true,
    api: {
      getRuntimeInfo: () => {
        calls.push("getRuntimeInfo");
        const next = inspections.length > 1 ? inspections.shift() : inspections[0];
        return next instanceof Error ? Promise.reject(next) : Promise.resolve(next as MachineInfo);
      },
      installRuntimeComponents: (ids) => {
        calls.push(`install ${ids.join(",")}`);
        if (options.install instanceof Error) return Promise.reject(options.install);
        return new Promise((resolve) => (held = () => resolve(null as never)));
      },
    },
    timers: clock.timers,
    translate: (key, values) => (values ? `${key} ${JSON.stringify(values)}` : key),
    showToast: (text, duration) => void toasts.push([text, duration]),
  });
  return { store, calls, toasts, clock, release: () => held?.() };
}

describe("runtime store", () => {
  it("inspects once, shortly after the start, and not after a stop", async () => {
    const h = harness();
    h.store.start()();
    h.clock.advance(FIRST_INSPECTION_MS);
    expect(h.calls).toEqual([]);
    h.store.start();
    h.clock.advance(FIRST_INSPECTION_MS - 1);
    expect(h.calls).toEqual([]);
    h.clock.advance(1);
    expect(h.store.get().inspecting).toBe(true);
    await flush();
    expect(h.calls).toEqual(["getRuntimeInfo"]);
    expect(h.store.get()).toMatchObject({ inspecting: false, info: { osVersion: "Debian 12" } });
  });

  it("outside the shell never inspects", async () => {
    const h = harness({ inShell: false });
    h.store.start();
    h.clock.advance(FIRST_INSPECTION_MS);
    await h.store.inspect();
    expect(h.calls).toEqual([]);
  });

  it("a failed inspection shows its error, which the next inspection clears", async () => {
    const h = harness({ inspect: [new Error("errMachineInfo"), info([])] });
    await h.store.inspect();
    expect(h.store.get()).toMatchObject({ error: "errMachineInfo", info: null });
    await h.store.inspect();
    expect(h.store.get()).toMatchObject({ error: null, info: { components: [] } });
  });

  it.each([
    { ids: ["a"], toast: 'runtimeInstallComplete {"name":"Tool a"}' },
    { ids: ["zz"], toast: 'runtimeInstallComplete {"name":"zz"}' },
    { ids: ["a", "b"], toast: 'runtimeInstallManyComplete {"count":2}' },
  ])("installing $ids runs alone, says so when done and looks again", async ({ ids, toast }) => {
    const h = harness();
    await h.store.inspect();
    const done = h.store.install(ids);
    void h.store.install(["b"]);
    void h.store.install([]);
    expect(h.store.get().installing).toEqual(ids);
    h.release();
    await done;
    expect(h.calls).toEqual(["getRuntimeInfo", `install ${ids.join(",")}`, "getRuntimeInfo"]);
    expect(h.toasts).toEqual([[toast, toastDurations.done]]);
    expect(h.store.get()).toMatchObject({ installing: [], inspecting: false, error: null });
  });

  it.each([
    { failure: "winget-missing", error: "runtimeInstallNeedsWinget", command: "sudo apt-get install pkg-a pkg-b" },
    { failure: "winget-install-failed", error: "runtimeInstallFailed", command: null },
  ])("a failed install ($failure) keeps its error through the inspection after it", async ({ failure, error, command }) => {
    const h = harness({ install: new Error(failure) });
    await h.store.inspect();
    await h.store.install(["a", "b"]);
    expect(h.calls.at(-1)).toBe("getRuntimeInfo");
    expect(h.toasts).toEqual([]);
    expect(h.store.get()).toMatchObject({ error, manualCommand: command, installing: [] });
  });
});
