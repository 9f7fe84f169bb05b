import { describe, expect, it } from "vitest";
import type { UpdateStatus } from "../../../bridge/types";
import { architectureLabel, canDownload, digestText, stateCaption, statusBanner } from "./updateView";

const digest = "0123456789abcdef".repeat(4);

function status(fields: Partial<UpdateStatus>): UpdateStatus {
  return {
    state: "available",
    currentVersion: "0.1.16",
    availableVersion: "0.2.0",
    fileName: "Kelto-0.2.0-setup.run",
    size: 1024,
    sha256: digest,
    notes: "",
    date: "",
    path: null,
    message: "",
    feedUrl: "https://example.org/releases/kelto-update.json",
    signed: true,
    artifactKey: "linux-x86_64",
    ...fields,
  };
}

describe("architectureLabel", () => {
  it.each([
    ["x86_64", "x64"],
    ["aarch64", "ARM64"],
    ["riscv64", "riscv64"],
    ["", ""],
  ])("shows %j as %j", (architecture, label) => {
    expect(architectureLabel(architecture)).toBe(label);
  });
});

describe("stateCaption", () => {
  it.each([
    [null, "updateIdle", "idle"],
    [status({ state: "ready" }), "updateReady", "ready"],
    [status({ state: "available" }), "updateAvailable", "available"],
    [status({ state: "current" }), "updateCurrent", "current"],
    [status({ state: "unavailable" }), "updateUnavailable", "unavailable"],
    // A failed check is no answer about this platform.
    [status({ state: "error" }), "updateCheckFailed", "error"],
  ])("captions %j", (given, key, tone) => {
    expect(stateCaption(given)).toEqual({ key, tone });
  });
});

describe("digestText", () => {
  it("cuts the digest to 16 digits until the file is verified", () => {
    expect(digestText(status({ state: "available" }))).toBe("0123456789abcdef…");
    expect(digestText(status({ state: "ready" }))).toBe(digest);
  });
});

describe("statusBanner", () => {
  it.each([
    [null, null],
    [status({ state: "ready", message: "" }), null],
    [status({ state: "ready", message: "Verified." }), "verified"],
    [status({ state: "error", message: "No update feed is configured." }), "failure"],
    [status({ state: "unavailable", message: "No artifact." }), "failure"],
    // An offer carries no banner even with a message.
    [status({ state: "available", message: "note" }), null],
    [status({ state: "current", message: "note" }), null],
  ])("for %j is %j", (given, banner) => {
    expect(statusBanner(given)).toBe(banner);
  });
});

describe("canDownload", () => {
  it.each([
    [status({ signed: true }), true],
    // Only a build without a release key takes an unsigned manifest.
    [status({ signed: false }), false],
  ])("for %j is %j", (given, allowed) => {
    expect(canDownload(given)).toBe(allowed);
  });
});
