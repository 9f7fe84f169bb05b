import { beforeAll, describe, expect, it } from "vitest";
import { commandNames, eventNames, historyCommandNames } from "./catalogue";

const calls: Array<{ command: string; args: Record<string, unknown> }> = [];
let failWith: unknown = null;
let apiModule: typeof import("./api");
let shellModule: typeof import("./shell");

beforeAll(async () => {
  // The bridge reads the marker when called, so a plain object serves as the window here.
  (globalThis as { window?: unknown }).window = {
    __KELTO__: {
      async invoke(command: string, args: Record<string, unknown>) {
        calls.push({ command, args });
        if (failWith) throw failWith;
        return null;
      },
    },
  };
  shellModule = await import("./shell");
  apiModule = await import("./api");
});

describe("catalogue", () => {
  it("names 68 distinct commands and 23 distinct events", () => {
    expect(new Set(commandNames).size).toBe(68);
    expect(new Set(eventNames).size).toBe(23);
  });
});

describe("api", () => {
  it("has a member for every command but the history ones", async () => {
    calls.length = 0;
    failWith = null;
    const { api } = apiModule;
    for (const [name, member] of Object.entries(api)) {
      if (name === "performFileAction" || name.startsWith("onUpdate")) continue;
      await (member as (...args: unknown[]) => Promise<unknown>)("x", "y", "z");
    }
    const called = new Set(calls.map((c) => c.command));
    called.add("perform_file_action");
    const expected = commandNames.filter((c) => !(historyCommandNames as readonly string[]).includes(c));
    expect([...called].sort()).toEqual([...expected].sort());
  });

  it("leaves undefined members out of the arguments", async () => {
    calls.length = 0;
    await apiModule.api.setOutputDirectory("files", null);
    await shellModule.invoke("open_file", { path: "/a", extra: undefined });
    expect(calls).toEqual([
      { command: "set_output_directory", args: { kind: "files", path: null } },
      { command: "open_file", args: { path: "/a" } },
    ]);
  });

  it("rejects with the back end's text, from a string or an Error", async () => {
    failWith = "errWriteDenied";
    await expect(apiModule.api.revealFile("/a")).rejects.toBe("errWriteDenied");
    failWith = new Error("Unknown language.");
    await expect(apiModule.api.setLanguage("en")).rejects.toBe("Unknown language.");
  });

  it("keeps the back end's code beside its text, and only where there is one", async () => {
    failWith = { message: "share-timeout", code: "share-timeout" };
    const coded = await apiModule.api.shareSend("peer", ["/a"]).catch((failure: unknown) => failure);
    expect(coded).toBeInstanceOf(shellModule.CommandFailure);
    expect(coded).toMatchObject({ message: "share-timeout", code: "share-timeout" });
    failWith = "share-timeout";
    await expect(apiModule.api.shareSend("peer", ["/a"])).rejects.toBe("share-timeout");
    failWith = null;
  });

  it("resolves setDropRefusal even when the command fails", async () => {
    failWith = "invalid args";
    await expect(apiModule.api.setDropRefusal(true)).resolves.toBeUndefined();
    failWith = null;
  });
});

describe("event delivery", () => {
  const deliver = () => (globalThis as unknown as { window: Window }).window.__KELTO_DELIVER__!;

  // First: every later case runs with the view mounted.
  it("holds events sent before the view mounted and hands them over in order once it has", async () => {
    const seen: unknown[] = [];
    deliver()("editor://open", JSON.stringify({ path: "/a.png", kind: "image" }));
    deliver()("editor://run-ocr", "{}");
    deliver()("history://changed", "[]");
    const stopOpen = await shellModule.listen("editor://open", ({ payload }) => seen.push(["open", payload]));
    const stopOcr = await shellModule.listen("editor://run-ocr", ({ payload }) => seen.push(["ocr", payload]));
    expect(seen).toEqual([]);
    shellModule.viewMounted();
    expect(seen).toEqual([["open", { path: "/a.png", kind: "image" }], ["ocr", {}]]);
    // Once mounted, events go straight through and nothing is handed over twice.
    shellModule.viewMounted();
    deliver()("editor://run-ocr", "1");
    expect(seen).toEqual([["open", { path: "/a.png", kind: "image" }], ["ocr", {}], ["ocr", 1]]);
    stopOpen();
    stopOcr();
  });

  it("passes parsed payloads to listeners of that name until they unsubscribe", async () => {
    const seen: unknown[] = [];
    const stop = await shellModule.listen("app://error", ({ payload }) => seen.push(payload));
    deliver()("app://error", JSON.stringify("errNoMonitor"));
    deliver()("history://changed", "[]");
    stop();
    deliver()("app://error", JSON.stringify("late"));
    expect(seen).toEqual(["errNoMonitor"]);
  });

  it("keeps a function listened twice until both subscriptions are released", async () => {
    const seen: unknown[] = [];
    const handler = ({ payload }: { payload: unknown }) => seen.push(payload);
    const first = await shellModule.listen("drop://cancelled", handler);
    const second = await shellModule.listen("drop://cancelled", handler);
    first();
    deliver()("drop://cancelled", "1");
    second();
    deliver()("drop://cancelled", "2");
    expect(seen).toEqual([1]);
  });

  it("hands update events to the handler as bare payloads", async () => {
    const statuses: unknown[] = [];
    const stop = await apiModule.api.onUpdateStatus((status) => statuses.push(status));
    deliver()("update://status", "null");
    stop();
    expect(statuses).toEqual([null]);
  });

  it("maps the four native drag events and releases them together", async () => {
    const seen: unknown[] = [];
    const stop = await shellModule.subscribeDragDrop((event) => seen.push(event));
    const position = { x: 4, y: 8 };
    deliver()("kelto://drag-enter", JSON.stringify({ paths: ["/a"], position }));
    deliver()("kelto://drag-over", JSON.stringify({ position }));
    deliver()("kelto://drag-drop", JSON.stringify({ paths: ["/a"], position }));
    deliver()("kelto://drag-leave", "null");
    stop();
    deliver()("kelto://drag-leave", "null");
    expect(seen).toEqual([
      { type: "enter", paths: ["/a"], position },
      { type: "over", position },
      { type: "drop", paths: ["/a"], position },
      { type: "leave" },
    ]);
  });

  it("writes local paths into the asset scheme", () => {
    expect(shellModule.toAssetUrl("/home/a b/c#1.png")).toBe("kelto-asset://localhost/%2Fhome%2Fa%20b%2Fc%231.png");
  });
});
