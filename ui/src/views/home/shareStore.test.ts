import { describe, expect, it } from "vitest";
import type { SharePeer, ShareSendResult, ShareTransferEvent } from "../../bridge/types";
import { lookupText } from "../../i18n/lookupText";
import { createShareStore, isBusy, SEARCH_MS, type ShareBackEnd } from "./shareStore";

const desk: SharePeer = { id: "peer-desk", name: "studio-desktop", platform: "linux", address: "10.77.0.2:53318" };
const mac: SharePeer = { id: "peer-mac", name: "Ada's MacBook", platform: "macos", address: "10.77.0.3:53318" };
const report = "/home/kelto/Documents/quarterly report.pdf";
const photo = "/home/kelto/Pictures/tangerine tree.png";
const notes = "/home/kelto/Documents/meeting notes.txt";

interface Pending<T> {
  resolve(value: T): void;
  reject(error: unknown): void;
}

/** A back end whose replies, events and timers the test hands out itself. */
function fakeBackEnd(inShell = true) {
  const refreshes: Array<Pending<SharePeer[]>> = [];
  const sends: Array<{ peerId: string; paths: string[] } & Pending<ShareSendResult[]>> = [];
  const handlers = new Map<string, (payload: unknown) => void>();
  const timers = new Map<number, { run: () => void; ms: number }>();
  let nextTimer = 0;
  const backEnd: ShareBackEnd = {
    inShell,
    refresh: () => new Promise((resolve, reject) => void refreshes.push({ resolve, reject })),
    send: (peerId, paths) => new Promise((resolve, reject) => void sends.push({ peerId, paths, resolve, reject })),
    listen: async <T,>(name: string, handler: (payload: T) => void) => {
      handlers.set(name, handler as (payload: unknown) => void);
      return () => void handlers.delete(name);
    },
    setTimer: (run, ms) => {
      timers.set(++nextTimer, { run, ms });
      return nextTimer;
    },
    clearTimer: (timer) => void timers.delete(timer as number),
  };
  return {
    backEnd,
    refreshes,
    sends,
    handlers,
    timers,
    emit: (name: string, payload: unknown) => handlers.get(name)?.(payload),
    runTimers: () => [...timers].forEach(([id, timer]) => (timers.delete(id), timer.run())),
  };
}

/** A panel's store with a host that writes down what it is told, in English. */
function openStore(paths: string[], inShell = true) {
  const fake = fakeBackEnd(inShell);
  const told: string[] = [];
  const host = { onClose: () => void told.push("close"), onNotice: (text: string) => void told.push(text), t: lookupText.bind(null, "en") };
  const store = createShareStore(paths, fake.backEnd, host);
  const close = store.open();
  return { ...fake, store, told, close, host };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const sending = (sent: number): ShareTransferEvent => ({
  transferId: "t1",
  fileName: "quarterly report.pdf",
  peerName: "studio-desktop",
  sent,
  total: 300,
  state: "sending",
  path: null,
});

describe("the search", () => {
  it.each([
    ["a reply with peers ends it", (f: ReturnType<typeof openStore>) => f.refreshes[0].resolve([desk]), [desk], false],
    ["an empty reply leaves it running", (f: ReturnType<typeof openStore>) => f.refreshes[0].resolve([]), [], true],
    ["a failed refresh ends it and keeps the list", (f: ReturnType<typeof openStore>) => f.refreshes[0].reject(new Error("boom")), [], false],
    ["an empty peers event leaves it running", (f: ReturnType<typeof openStore>) => f.emit("share://peers", []), [], true],
    ["a peers event with a peer ends it", (f: ReturnType<typeof openStore>) => f.emit("share://peers", [mac]), [mac], false],
    ["a peers event that is no list empties it", (f: ReturnType<typeof openStore>) => f.emit("share://peers", { nope: 1 }), [], true],
    [`${SEARCH_MS} ms end it in any case`, (f: ReturnType<typeof openStore>) => f.runTimers(), [], false],
  ] as const)("%s", async (_name, act, peers, searching) => {
    const opened = openStore([report]);
    await settle();
    expect(opened.store.get().searching).toBe(true);
    expect([...opened.timers.values()].map((timer) => timer.ms)).toEqual([SEARCH_MS]);
    act(opened);
    await settle();
    expect(opened.store.get()).toMatchObject({ peers, searching });
  });

  it("searches again with a timer of its own, and clears the failure", async () => {
    const opened = openStore([report]);
    opened.refreshes[0].resolve([desk]);
    opened.sends.length = 0;
    void opened.store.sendSelection(desk);
    opened.sends[0].reject(new Error("share-unreachable"));
    await settle();
    expect(opened.store.get().failure).toBe("The device refused the connection. Check its firewall.");
    opened.store.searchAgain();
    expect(opened.store.get()).toMatchObject({ searching: true, failure: null, peers: [desk] });
    expect(opened.refreshes).toHaveLength(2);
    expect(opened.timers.size).toBe(2);
    opened.refreshes[1].reject(new Error("boom"));
    await settle();
    expect(opened.store.get()).toMatchObject({ searching: false, peers: [desk] });
  });

  it("outside the shell lists nothing, hears nothing and never searches", async () => {
    const opened = openStore([report], false);
    expect(opened.store.get().searching).toBe(false);
    opened.store.searchAgain();
    expect(opened.store.get().searching).toBe(false);
    await settle();
    expect([opened.refreshes.length, opened.handlers.size, opened.timers.size]).toEqual([0, 0, 0]);
  });

  it("ends the timer and the subscriptions on close, and drops a reply that comes later", async () => {
    const opened = openStore([report]);
    await settle();
    expect([...opened.handlers.keys()]).toEqual(["share://peers", "share://transfer"]);
    opened.close();
    expect([opened.handlers.size, opened.timers.size]).toEqual([0, 0]);
    opened.refreshes[0].resolve([desk]);
    await settle();
    expect(opened.store.get()).toMatchObject({ peers: [], searching: true });
  });
});

describe("a send", () => {
  it("waits for the answer, follows the transfers while in flight, and closes with the notice", async () => {
    const opened = openStore([report, photo]);
    await settle();
    opened.emit("share://transfer", sending(10));
    expect(opened.store.get().latest).toBeNull();
    void opened.store.sendSelection(desk);
    expect(opened.store.get()).toMatchObject({ sendingTo: desk.id, waitingFor: "studio-desktop", inFlight: true, latest: null });
    expect(opened.sends.map(({ peerId, paths }) => ({ peerId, paths }))).toEqual([{ peerId: desk.id, paths: [report, photo] }]);
    opened.emit("share://transfer", sending(100));
    expect(opened.store.get()).toMatchObject({ waitingFor: null, latest: sending(100) });
    opened.emit("share://transfer", { ...sending(300), state: "received" });
    expect(isBusy(opened.store.get())).toBe(true);
    opened.sends[0].resolve([
      { name: "quarterly report.pdf", size: 300, peer: "studio-desktop" },
      { name: "tangerine tree.png", size: 20, peer: "studio-desktop" },
    ]);
    await settle();
    expect(opened.told).toEqual(["2 files sent to studio-desktop.", "close"]);
    expect(opened.store.get()).toMatchObject({ sendingTo: null, waitingFor: null, latest: null, inFlight: false });
  });

  it.each([
    ["one file", [report], "share-declined", "studio-desktop declined quarterly report.pdf."],
    ["three files", [report, photo, notes], "Error: share-timeout", "No answer from studio-desktop, so 3 files was not sent."],
    ["a gone peer", [report], "share-peer-gone", "That device is no longer reachable."],
    ["an unnamed code", [report, photo], "share-no-ack", "Could not send 2 files."],
  ])("fails for %s with its sentence and stays open", async (_name, paths, error, text) => {
    const opened = openStore(paths);
    void opened.store.sendSelection(desk);
    opened.emit("share://transfer", sending(100));
    opened.sends[0].reject(new Error(error));
    await settle();
    expect(opened.store.get()).toMatchObject({ failure: text, sendingTo: null, waitingFor: null, latest: null, inFlight: false });
    expect(isBusy(opened.store.get())).toBe(false);
    expect(opened.told).toEqual([]);
  });

  it("runs one at a time and never with nothing to send", async () => {
    const opened = openStore([report]);
    void opened.store.sendSelection(desk);
    void opened.store.sendSelection(mac);
    opened.store.drop(mac, JSON.stringify([photo]));
    expect(opened.sends).toHaveLength(1);
    opened.sends[0].reject(new Error("share-declined"));
    await settle();
    opened.store.toggle(report);
    void opened.store.sendSelection(desk);
    expect(opened.sends).toHaveLength(1);
  });

  it("tells the newest host, in its language, after an Escape during the send", async () => {
    const opened = openStore([photo]);
    void opened.store.sendSelection(desk);
    opened.store.close();
    const later: string[] = [];
    opened.store.setHost({ onClose: () => void later.push("close"), onNotice: (text) => void later.push(text), t: lookupText.bind(null, "zh") });
    opened.sends[0].resolve([{ name: "tangerine tree.png", size: 20, peer: "studio-desktop" }]);
    await settle();
    expect(opened.told).toEqual(["close"]);
    expect(later).toEqual([lookupText("zh", "shareSent", { name: "tangerine tree.png", peer: "studio-desktop" }), "close"]);
  });
});

describe("selection and drags", () => {
  it("toggles at the end, selects all or none, and takes its first selection from the paths once", () => {
    const paths = [report, photo, notes];
    const opened = openStore(paths);
    paths.push("/late.txt");
    expect(opened.store.get().selection).toEqual([report, photo, notes]);
    opened.store.toggle(report);
    opened.store.toggle(report);
    expect(opened.store.get().selection).toEqual([photo, notes, report]);
    opened.store.toggleAll([report, photo, notes]);
    expect(opened.store.get().selection).toEqual([]);
    opened.store.toggleAll([report, photo, notes]);
    expect(opened.store.get().selection).toEqual([report, photo, notes]);
  });

  it.each([
    ["a selected row drags the selection", [photo, notes], photo, [photo, notes]],
    ["an unselected row drags itself", [photo, notes], report, [report]],
  ])("%s", (_name, selection, row, dragged) => {
    const opened = openStore([report, photo, notes]);
    opened.store.toggle(report);
    expect(opened.store.get().selection).toEqual(selection);
    expect(opened.store.dragFrom(row)).toEqual(dragged);
  });

  it.each([
    ["its own paths", JSON.stringify([notes]), [notes]],
    ["no array of strings: the selection", '["/a", 3]', [report, photo]],
    ["no data: the selection", "", [report, photo]],
  ])("a drop sends %s", (_name, data, paths) => {
    const opened = openStore([report, photo]);
    expect(opened.store.enterCard(desk.id)).toBe(true);
    opened.store.leaveCard(mac.id);
    expect(opened.store.get().dropTarget).toBe(desk.id);
    opened.store.drop(desk, data);
    expect(opened.store.get().dropTarget).toBeNull();
    expect(opened.sends.map((send) => send.paths)).toEqual([paths]);
  });

  it("takes no drag and no drop target while busy, and closes only by Escape then", () => {
    const opened = openStore([report]);
    void opened.store.sendSelection(desk);
    expect(opened.store.dragFrom(report)).toBeNull();
    expect(opened.store.enterCard(mac.id)).toBe(false);
    expect(opened.store.get().dropTarget).toBeNull();
    opened.store.closeUnlessBusy();
    expect(opened.told).toEqual([]);
    opened.store.close();
    expect(opened.told).toEqual(["close"]);
  });
});
