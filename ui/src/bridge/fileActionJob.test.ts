import { describe, expect, it } from "vitest";
import { runFileActionJob, type JobBridge } from "./fileActionJob";

type Handler = (event: { payload: unknown }) => void;

/** A bridge whose events the test sends by hand, counting live subscriptions. */
function fakeBridge(onInvoke: (args: Record<string, unknown>) => Promise<unknown> = async () => null) {
  const handlers = new Map<string, Set<Handler>>();
  const invoked: Array<{ command: string; args: Record<string, unknown> }> = [];
  const bridge: JobBridge = {
    async invoke(command, args) {
      invoked.push({ command, args });
      return onInvoke(args);
    },
    async listen<T>(name: string, handler: (event: { payload: T }) => void) {
      const set = handlers.get(name) ?? new Set<Handler>();
      handlers.set(name, set);
      set.add(handler as Handler);
      return () => set.delete(handler as Handler);
    },
  };
  const emit = (name: string, payload: unknown) => handlers.get(name)?.forEach((h) => h({ payload }));
  const live = (name: string) => handlers.get(name)?.size ?? 0;
  return { bridge, emit, live, invoked };
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("runFileActionJob", () => {
  it("starts the action after listening and settles on its own finish event", async () => {
    const fake = fakeBridge();
    const job = runFileActionJob(fake.bridge, "convert", ["/a.png"], "pdf", undefined, "job-1");
    await tick();
    expect(fake.invoked).toEqual([
      { command: "perform_file_action", args: { jobId: "job-1", action: "convert", paths: ["/a.png"], target: "pdf" } },
    ]);
    const outcome = { outputs: [], message: "outcomeOpened" };
    fake.emit("app://file-action-finished", { jobId: "job-1", outcome, error: null });
    await expect(job).resolves.toEqual(outcome);
    expect(fake.live("app://file-action-finished")).toBe(0);
  });

  it("sends a null target when none is given", async () => {
    const fake = fakeBridge();
    const job = runFileActionJob(fake.bridge, "rotate", ["/a.png"], undefined, undefined, "j");
    await tick();
    expect(fake.invoked[0].args.target).toBeNull();
    fake.emit("app://file-action-finished", { jobId: "j", outcome: { outputs: ["/b"], message: "outcomeSaved" }, error: null });
    await job;
  });

  it("ignores the events of other jobs", async () => {
    const fake = fakeBridge();
    const progress: number[][] = [];
    let done = false;
    const job = runFileActionJob(fake.bridge, "convert", ["/a"], "png", (d, t) => progress.push([d, t]), "mine");
    job.finally(() => (done = true));
    await tick();
    fake.emit("app://file-action-progress", { jobId: "other", done: 1, total: 9, packaging: false });
    fake.emit("app://file-action-finished", { jobId: "other", outcome: null, error: "errNoFiles" });
    await tick();
    expect(done).toBe(false);
    expect(progress).toEqual([]);
    fake.emit("app://file-action-progress", { jobId: "mine", done: 1, total: 2, packaging: false });
    fake.emit("app://file-action-finished", { jobId: "mine", outcome: { outputs: ["/b"], message: "outcomeSaved" }, error: null });
    await expect(job).resolves.toEqual({ outputs: ["/b"], message: "outcomeSaved" });
    expect(progress).toEqual([[1, 2]]);
  });

  it.each([
    ["neither outcome nor error", { outcome: null, error: null }, "errNoActionResult"],
    ["an empty error and no outcome", { outcome: null, error: "" }, "errNoActionResult"],
    ["missing fields", {}, "errNoActionResult"],
    ["an error text", { outcome: null, error: "errMergeKinds" }, "errMergeKinds"],
    ["an error beside an outcome", { outcome: { outputs: [], message: "saved" }, error: "boom" }, "boom"],
  ])("fails on %s", async (_name, finish, expected) => {
    const fake = fakeBridge();
    const job = runFileActionJob(fake.bridge, "merge", ["/a"], null, () => {}, "j");
    await tick();
    fake.emit("app://file-action-finished", { jobId: "j", ...finish });
    await expect(job).rejects.toBe(expected);
    expect(fake.live("app://file-action-finished")).toBe(0);
    expect(fake.live("app://file-action-progress")).toBe(0);
  });

  it("releases both subscriptions when the command itself fails", async () => {
    const fake = fakeBridge(async () => {
      throw "Could not start the file action: no threads";
    });
    await expect(runFileActionJob(fake.bridge, "convert", ["/a"], "png", () => {})).rejects.toBe(
      "Could not start the file action: no threads",
    );
    expect(fake.live("app://file-action-finished")).toBe(0);
    expect(fake.live("app://file-action-progress")).toBe(0);
  });

  it("makes no progress subscription without a progress callback", async () => {
    const fake = fakeBridge();
    const job = runFileActionJob(fake.bridge, "convert", ["/a"], "png", undefined, "j");
    await tick();
    expect(fake.live("app://file-action-progress")).toBe(0);
    expect(fake.live("app://file-action-finished")).toBe(1);
    fake.emit("app://file-action-finished", { jobId: "j", outcome: { outputs: [], message: "saved" }, error: null });
    await job;
  });

  it("settles from a finish event that arrives before the command's reply", async () => {
    const fake = fakeBridge();
    fake.bridge.invoke = async (_command, args) => {
      fake.emit("app://file-action-finished", { jobId: args.jobId, outcome: { outputs: ["/x"], message: "saved" }, error: null });
      return null;
    };
    await expect(runFileActionJob(fake.bridge, "open", ["/x"])).resolves.toEqual({ outputs: ["/x"], message: "saved" });
  });
});
