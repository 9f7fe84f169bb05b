import type { AppSettingsView } from "../../../bridge/types";

/** The settings shown outside the shell and after a failed load. */
export const sampleSettings: AppSettingsView = {
  fileOutputMode: "alongside",
  fileOutputDir: "~/Downloads/Kelto",
  screenshotDir: "~/Pictures/Kelto",
  recordingDir: "~/Movies/Kelto",
  autoReveal: true,
  dragEnabled: true,
  shareEnabled: true,
  autostart: false,
  language: "",
  updateCheckEnabled: true,
  updateFeedUrl: "",
  wedgeOrders: {},
  setupReviewed: false,
  defaultFileOutputDir: "~/Downloads/Kelto",
  defaultScreenshotDir: "~/Pictures/Kelto",
  defaultRecordingDir: "~/Movies/Kelto",
};
