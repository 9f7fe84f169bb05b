import { describe, expect, it } from "vitest";
import { CommandFailure } from "../../../bridge/shell";
import type { RuntimeComponent } from "../../../bridge/types";
import { installErrorKey, lacksPackageManager, manualInstallCommand } from "./runtimeErrors";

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

describe("installErrorKey with the back end's code", () => {
  const coded = (code: string, text: string = code) => new CommandFailure(text, code);
  it.each([
    [coded("winget-missing"), "runtimeInstallNeedsWinget"],
    [coded("winget-unavailable"), "runtimeInstallNoPackageManager"],
    [coded("unsupported-runtime-component"), "runtimeInstallUnsupported"],
    [coded("winget-install-missing-binary"), "runtimeInstallNotOnPath"],
    [coded("winget-elevation-declined"), "runtimeInstallNeedsAdmin"],
    [coded("winget-install-timeout"), "runtimeInstallTimedOut"],
    [coded("winget-install-failed"), "runtimeInstallFailed"],
    [coded("winget-launch-failed"), "runtimeInstallFailed"],
    // The code decides over the text; a code the tab does not know shows the text.
    [coded("winget-install-failed", "apt-get stopped"), "runtimeInstallFailed"],
    [coded("winget-something-new", "A new failure."), "A new failure."],
    [coded("winget-something-new", "winget-missing"), "winget-missing"],
  ])("maps %j to %s", (failure, key) => {
    expect(installErrorKey(failure)).toBe(key);
  });

  it.each([
    [coded("winget-missing"), true],
    [coded("winget-missing", "apt-get is not installed"), true],
    [coded("winget-unavailable", "winget-missing"), false],
  ])("lacksPackageManager(%j) is %j", (failure, lacking) => {
    expect(lacksPackageManager(failure)).toBe(lacking);
  });
});

describe("lacksPackageManager", () => {
  it.each([
    ["winget-missing", true],
    ["Error: winget-missing", true],
    // The package manager is there but cannot reach its sources: installing by hand meets the same.
    ["winget-unavailable", false],
    ["winget-install-failed", false],
    ["Could not install runtime components: winget-missing", false],
  ])("for %j is %j", (failure, lacking) => {
    expect(lacksPackageManager(failure)).toBe(lacking);
  });
});

describe("manualInstallCommand", () => {
  const row = (id: string, pkg: string | null): RuntimeComponent => ({
    id,
    name: id,
    category: "documents",
    role: "",
    source: "external",
    available: false,
    installable: pkg !== null,
    version: null,
    path: null,
    package: pkg,
  });
  const components = [
    row("media", "ffmpeg"),
    row("pdf-render", "poppler-utils"),
    row("pdf-to-word", "poppler-utils"),
    row("pandoc", "pandoc"),
    row("document-pdf", null),
  ];

  it.each([
    [["media"], "sudo apt-get install ffmpeg"],
    [["pandoc", "media"], "sudo apt-get install pandoc ffmpeg"],
    // Two components of one package name it once.
    [["pdf-render", "pdf-to-word", "media"], "sudo apt-get install poppler-utils ffmpeg"],
    [["document-pdf", "pandoc"], "sudo apt-get install pandoc"],
    [["document-pdf"], null],
    [["unknown"], null],
    [[], null],
  ])("for %j is %j", (ids, command) => {
    expect(manualInstallCommand(ids, components)).toBe(command);
  });
});
