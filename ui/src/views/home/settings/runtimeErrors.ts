import { errorText } from "../../../page/pageUtils";

// The installer's result codes and the sentences the tab shows for them.
const installCodes: Record<string, string> = {
  "winget-missing": "runtimeInstallNeedsWinget",
  "winget-unavailable": "runtimeInstallNoPackageManager",
  "unsupported-runtime-component": "runtimeInstallUnsupported",
  "winget-install-missing-binary": "runtimeInstallNotOnPath",
  "winget-elevation-declined": "runtimeInstallNeedsAdmin",
  "winget-install-timeout": "runtimeInstallTimedOut",
  "winget-install-failed": "runtimeInstallFailed",
  "winget-launch-failed": "runtimeInstallFailed",
};

/** The key of an install failure's sentence; any other text is looked up as it stands. */
export function installErrorKey(failure: unknown): string {
  const text = errorText(failure);
  return installCodes[text] ?? text;
}
