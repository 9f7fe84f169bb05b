import type { RuntimeComponent } from "../../../bridge/types";
import { errorCode, errorText } from "../../../page/pageUtils";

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

// The failure's code when the back end sent one, else its whole text (a back end that sends texts
// only, such as the sample one).
function resultCode(failure: unknown): string {
  return errorCode(failure) ?? errorText(failure);
}

/** The key of an install failure's sentence; any other text is looked up as it stands. */
export function installErrorKey(failure: unknown): string {
  return installCodes[resultCode(failure)] ?? errorText(failure);
}

/** Whether a failure means that apt-get, or pkexec to run it, is missing from this machine. */
export function lacksPackageManager(failure: unknown): boolean {
  return resultCode(failure) === "winget-missing";
}

/**
 * The command line that installs the packages behind `ids` by hand, each package once, or none
 * when no component among them has one.
 */
export function manualInstallCommand(ids: readonly string[], components: readonly RuntimeComponent[]): string | null {
  const packages = new Set<string>();
  for (const id of ids) {
    const name = components.find((component) => component.id === id)?.package;
    if (name) packages.add(name);
  }
  return packages.size > 0 ? `sudo apt-get install ${[...packages].join(" ")}` : null;
}
