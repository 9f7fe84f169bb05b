import type { RecordingSession } from "../../bridge/types";
import { formatDuration } from "../../page/pageUtils";

/** The elapsed time: 00:00 without a session, never negative. */
export function elapsedText(session: RecordingSession | null, now: number): string {
  return session ? formatDuration(now - session.startedAt) : "00:00";
}
