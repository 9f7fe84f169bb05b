import { describe, expect, it } from "vitest";
import { installErrorKey } from "./runtimeErrors";

describe("installErrorKey", () => {
  it.each([
    ["winget-missing", "runtimeInstallNeedsWinget"],
    ["Error: winget-unavailable", "runtimeInstallNoPackageManager"],
    [" unsupported-runtime-component ", "runtimeInstallUnsupported"],
    ["winget-install-missing-binary", "runtimeInstallNotOnPath"],
    ["winget-elevation-declined", "runtimeInstallNeedsAdmin"],
    ["winget-install-timeout", "runtimeInstallTimedOut"],
    ["winget-install-failed", "runtimeInstallFailed"],
    ["winget-launch-failed", "runtimeInstallFailed"],
    // Compared whole: a code inside a sentence is the sentence.
    ["Could not install runtime components: winget-missing", "Could not install runtime components: winget-missing"],
  ])("maps %j to %s", (failure, key) => {
    expect(installErrorKey(failure)).toBe(key);
  });
});
