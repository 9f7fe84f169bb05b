import type { FileActionFinished, FileActionOutcome, FileActionProgress } from "./types";

// The job runner knows the bridge only through these two calls, so it runs without a DOM.
export interface JobBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen<T>(name: string, handler: (event: { payload: T }) => void): Promise<() => void>;
}

export type ProgressHandler = (done: number, total: number, packaging: boolean) => void;

export const NO_ACTION_RESULT = "errNoActionResult";

export function newJobId(): string {
  const crypto = globalThis.crypto as Crypto | undefined;
  if (crypto && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return `${Date.now()}-${Math.random().toString(36).slice(2)}`;
}

function failureText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}

/**
 * Runs one file action as a job: listens first, then starts it, so that no event of the job can
 * be missed (the back end answers at once and reports only through events). Resolves to the
 * job's outcome and rejects with an error text; both subscriptions are released either way.
 */
export async function runFileActionJob(
  bridge: JobBridge,
  action: string,
  paths: string[],
  target?: string | null,
  onProgress?: ProgressHandler,
  jobId: string = newJobId(),
): Promise<FileActionOutcome> {
  let settle!: { resolve: (outcome: FileActionOutcome) => void; reject: (text: string) => void };
  const settled = new Promise<FileActionOutcome>((resolve, reject) => {
    settle = { resolve, reject };
  });
  const releases: Array<() => void> = [];
  try {
    releases.push(
      await bridge.listen<FileActionFinished>("app://file-action-finished", ({ payload }) => {
        if (!payload || payload.jobId !== jobId) return;
        if (typeof payload.error === "string" && payload.error !== "") settle.reject(payload.error);
        else if (payload.outcome) settle.resolve(payload.outcome);
        else settle.reject(NO_ACTION_RESULT);
      }),
    );
    if (onProgress) {
      releases.push(
        await bridge.listen<FileActionProgress>("app://file-action-progress", ({ payload }) => {
          if (payload && payload.jobId === jobId) onProgress(payload.done, payload.total, payload.packaging);
        }),
      );
    }
    await bridge.invoke("perform_file_action", { jobId, action, paths, target: target ?? null });
    return await settled;
  } catch (failure) {
    throw failureText(failure);
  } finally {
    for (const release of releases) release();
  }
}
