import type { UpdateStatus } from "../../../bridge/types";

/** The architecture as the machine line shows it. */
export function architectureLabel(architecture: string): string {
  if (architecture === "aarch64") return "ARM64";
  if (architecture === "x86_64") return "x64";
  return architecture;
}

/** The status row's caption key and the class that gives its colour; no status is "idle". */
export function stateCaption(status: UpdateStatus | null): { key: string; tone: string } {
  if (status === null) return { key: "updateIdle", tone: "idle" };
  const keys: Record<UpdateStatus["state"], string> = {
    ready: "updateReady",
    available: "updateAvailable",
    current: "updateCurrent",
    unavailable: "updateUnavailable",
    error: "updateCheckFailed",
  };
  return { key: keys[status.state] ?? "updateUnavailable", tone: status.state };
}

/**
 * Whether this build may download what the status offers. A build with a release key refuses any
 * manifest without a valid signature, so an offer that is not signed comes from a build without
 * one, which shows offers but never downloads them.
 */
export function canDownload(status: UpdateStatus): boolean {
  return status.signed;
}

/** The digest in full once the file is verified, else its first 16 digits. */
export function digestText(status: UpdateStatus): string {
  return status.state === "ready" ? status.sha256 : `${status.sha256.slice(0, 16)}…`;
}

/** The banner under the digest: success once verified, danger for a failed or refused check. */
export function statusBanner(status: UpdateStatus | null): "verified" | "failure" | null {
  if (status === null || status.message === "") return null;
  if (status.state === "ready") return "verified";
  return status.state === "error" || status.state === "unavailable" ? "failure" : null;
}
