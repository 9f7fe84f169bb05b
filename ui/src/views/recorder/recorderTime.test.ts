import { describe, expect, it } from "vitest";
import { elapsedText } from "./recorderTime";

describe("recorder elapsed time", () => {
  it.each([
    [null, 0, "00:00"],
    [{ output: "/v.mp4", startedAt: 10_000 }, 5_000, "00:00"],
    [{ output: "/v.mp4", startedAt: 0 }, 65_000, "01:05"],
    [{ output: "/v.mp4", startedAt: 0 }, 3_599_000, "59:59"],
    [{ output: "/v.mp4", startedAt: 0 }, 3_600_000, "01:00:00"],
    [{ output: "/v.mp4", startedAt: 0 }, 360_000_000, "100:00:00"],
  ])("session %o at %d reads %s", (session, now, expected) => {
    expect(elapsedText(session, now)).toBe(expected);
  });
});
