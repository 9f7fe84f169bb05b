// Records that cross between the back end and the page, as JSON with camelCase fields.

export type FileKind = "image" | "video" | "audio" | "pdf" | "document" | "presentation" | "spreadsheet" | "other";
/** The coarser kind of history entries and editor sessions. */
export type EntryKind = "image" | "video" | "text" | "file";
export type RadialMode = "actions" | "formats" | "tools";
export type OutputKind = "files" | "screenshot" | "recording";
export type FileOutputMode = "alongside" | "custom";
export type Language = "en" | "zh";

export interface FileInfo {
  path: string;
  name: string;
  extension: string;
  kind: FileKind;
  size: number;
  modified: number | null;
  preview: string | null;
  width: number | null;
  height: number | null;
}

export interface FileActionOutcome {
  outputs: string[];
  message: string;
}

export interface FileActionProgress {
  jobId: string;
  done: number;
  total: number;
  packaging: boolean;
}

export interface FileActionFinished {
  jobId: string;
  outcome: FileActionOutcome | null;
  error: string | null;
}

export type WedgeOrders = Record<string, string[]>;

export interface AppSettingsView {
  fileOutputMode: FileOutputMode;
  fileOutputDir: string;
  screenshotDir: string;
  recordingDir: string;
  autoReveal: boolean;
  dragEnabled: boolean;
  shareEnabled: boolean;
  autostart: boolean;
  language: string;
  updateCheckEnabled: boolean;
  updateFeedUrl: string;
  wedgeOrders: WedgeOrders;
  setupReviewed: boolean;
  defaultFileOutputDir: string;
  defaultScreenshotDir: string;
  defaultRecordingDir: string;
}

export interface EnabledResponse {
  enabled: boolean;
}

export interface AutostartResponse {
  state: EnabledResponse;
  autostart: boolean | null;
}

export interface OutputAccess {
  kind: OutputKind;
  path: string;
  ok: boolean;
}

export interface HistoryEntry {
  path: string;
  kind: EntryKind | "";
  at: number;
  pinned: boolean;
}

export interface RadialContext {
  files: string[];
  fileInfo: FileInfo[];
  mode: RadialMode;
  dragging: boolean;
}

export interface RadialPointer {
  x: number;
  y: number;
}

export interface CaptureSource {
  path: string;
  width: number;
  height: number;
  monitorX: number;
  monitorY: number;
  scaleFactor: number;
}

export interface CaptureSession {
  mode: "screenshot" | "recording";
  source: CaptureSource;
}

export type { NormalizedRect } from "../page/pageUtils";

export interface PinnedImage {
  id: number;
  path: string;
  dataUrl: string;
  width: number;
  height: number;
}

export interface EditorSession {
  path: string;
  kind: string;
}

export interface HotkeyStatus {
  live: boolean;
  hotkeys: string[];
  others: number[];
  /** The shortcuts that the last registration pass could not register. */
  failed?: string[];
}

export interface RecordingOptions {
  audio?: boolean;
  fps?: number | null;
}

export interface RecordingSession {
  output: string;
  startedAt: number;
}

export interface RecordingCapabilities {
  audio: boolean;
  fps: boolean;
}

export interface RuntimeComponent {
  id: string;
  name: string;
  category: string;
  role: string;
  source: "bundled" | "external";
  available: boolean;
  installable: boolean;
  version: string | null;
  path: string | null;
  /** The system package behind an installable component, which can also be installed by hand. */
  package: string | null;
}

export interface MachineInfo {
  platform: string;
  architecture: string;
  osVersion: string;
  appVersion: string;
  components: RuntimeComponent[];
}

export interface SharePeer {
  id: string;
  name: string;
  platform: string;
  address: string;
}

export interface ShareSendResult {
  name: string;
  size: number;
  peer: string;
}

export interface ShareTransferEvent {
  transferId: string;
  fileName: string;
  peerName: string;
  sent: number;
  total: number;
  state: "sending" | "received" | "error";
  path: string | null;
}

export interface ShareOffer {
  transferId: string;
  fileName: string;
  size: number;
  peerName: string;
  timeoutSeconds: number;
  /** One file of a batch: its place (from 0) and the batch's size; absent for a single file. */
  batchIndex?: number;
  batchTotal?: number;
}

export interface ResultCardInfo {
  path: string;
  name: string;
  kind: "image" | "video";
  ttlMs: number;
}

export interface UpdateStatus {
  state: "current" | "available" | "unavailable" | "ready" | "error";
  currentVersion: string;
  availableVersion: string;
  fileName: string;
  size: number;
  sha256: string;
  notes: string;
  date: string;
  path: string | null;
  message: string;
  feedUrl: string;
  signed: boolean;
  artifactKey: string;
}

export interface UpdateProgress {
  downloaded: number;
  total: number;
  state: "downloading" | "verifying";
}

export interface UpdateCheckResult {
  status: UpdateStatus;
  downloadReady: boolean;
}
