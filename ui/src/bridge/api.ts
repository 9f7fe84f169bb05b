import { invoke, listen, type Unlisten } from "./shell";
import { runFileActionJob, type ProgressHandler } from "./fileActionJob";
import type {
  AppSettingsView,
  AutostartResponse,
  CaptureSession,
  EditorSession,
  EnabledResponse,
  FileActionOutcome,
  FileInfo,
  FileOutputMode,
  HotkeyStatus,
  Language,
  MachineInfo,
  NormalizedRect,
  OutputAccess,
  OutputKind,
  PinnedImage,
  RadialContext,
  RadialMode,
  RecordingCapabilities,
  RecordingOptions,
  RecordingSession,
  SharePeer,
  ShareSendResult,
  UpdateCheckResult,
  UpdateProgress,
  UpdateStatus,
  WedgeOrders,
} from "./types";

const bridge = { invoke, listen };

/**
 * One member per back-end command; each resolves to the reply and rejects with the error text, or
 * with a `CommandFailure` (text and code) where the back end names the failure.
 */
export const api = {
  inspectFiles: (paths: string[]) => invoke<FileInfo[]>("inspect_files", { paths }),
  performFileAction: (action: string, paths: string[], target?: string | null, onProgress?: ProgressHandler) =>
    runFileActionJob(bridge, action, paths, target, onProgress) as Promise<FileActionOutcome>,
  revealFile: (path: string) => invoke<null>("reveal_file", { path }),
  standDownRadial: () => invoke<null>("stand_down_radial"),
  openFile: (path: string) => invoke<null>("open_file", { path }),
  readTextFile: (path: string) => invoke<string>("read_text_file", { path }),
  readImageData: (path: string) => invoke<string>("read_image_data", { path }),
  saveImageData: (source: string, dataUrl: string, suffix?: string | null) =>
    invoke<string>("save_image_data", { source, dataUrl, suffix: suffix ?? null }),
  renderPdfPages: (path: string) => invoke<string[]>("render_pdf_pages", { path }),
  cleanupPdfPages: (paths: string[]) => invoke<null>("cleanup_pdf_pages", { paths }),
  saveTextNear: (source: string, text: string, suffix?: string | null) =>
    invoke<string>("save_text_near", { source, text, suffix: suffix ?? null }),
  copyFileTo: (source: string, destination: string) => invoke<null>("copy_file_to", { source, destination }),
  openScreenRecordingSettings: () => invoke<null>("open_screen_recording_settings"),
  getCaptureSession: () => invoke<CaptureSession | null>("get_capture_session"),
  screenCaptureAccessStatus: () => invoke<boolean>("screen_capture_access_status"),
  startCapture: (mode: "screenshot" | "recording") => invoke<null>("start_capture", { mode }),
  cancelCapture: () => invoke<null>("cancel_capture"),
  captureCrop: (rect: NormalizedRect) => invoke<string>("capture_crop", { rect }),
  captureFullscreen: () => invoke<string>("capture_fullscreen"),
  startRecording: (rect: NormalizedRect, options: RecordingOptions) =>
    invoke<RecordingSession>("start_recording", { rect, options }),
  recordingCapabilities: () => invoke<RecordingCapabilities>("recording_capabilities"),
  stopRecording: () => invoke<RecordingSession | null>("stop_recording"),
  recordingStatus: () => invoke<RecordingSession | null>("recording_status"),
  getEditorSession: () => invoke<EditorSession | null>("get_editor_session"),
  closeEditor: () => invoke<null>("close_editor"),
  openInEditor: (path: string) => invoke<EditorSession>("open_in_editor", { path }),
  pinImage: (path: string) => invoke<null>("pin_image", { path }),
  getPinnedImage: () => invoke<PinnedImage | null>("get_pinned_image"),
  pinReady: (id: number | null) => invoke<null>("pin_ready", { id }),
  closePin: () => invoke<null>("close_pin"),
  zoomPin: () => invoke<boolean>("zoom_pin"),
  getRadialContext: () => invoke<RadialContext | null>("get_radial_context"),
  hideRadial: () => invoke<null>("hide_radial"),
  showFilesInRadial: (files: string[], mode: RadialMode) => invoke<null>("show_files_in_radial", { files, mode }),
  shareAnswer: (transferId: string, accepted: boolean) => invoke<boolean>("share_answer", { transferId, accepted }),
  shareRefresh: () => invoke<SharePeer[]>("share_refresh"),
  shareSend: (peerId: string, paths: string[]) => invoke<ShareSendResult[]>("share_send", { peerId, paths }),
  getSettings: () => invoke<AppSettingsView>("get_app_settings"),
  setOutputDirectory: (kind: OutputKind, path: string | null) =>
    invoke<AppSettingsView>("set_output_directory", { kind, path }),
  setFileOutputMode: (mode: FileOutputMode) => invoke<AppSettingsView>("set_file_output_mode", { mode }),
  setAutoReveal: (enabled: boolean) => invoke<EnabledResponse>("set_auto_reveal", { enabled }),
  setDragEnabled: (enabled: boolean) => invoke<EnabledResponse>("set_drag_enabled", { enabled }),
  setShareEnabled: (enabled: boolean) => invoke<EnabledResponse>("set_share_enabled", { enabled }),
  setAutostart: (enabled: boolean) => invoke<AutostartResponse>("set_autostart", { enabled }),
  setLanguage: (language: Language) => invoke<Language>("set_language", { language }),
  hotkeyStatus: () => invoke<HotkeyStatus>("hotkey_status"),
  quitOtherInstances: () => invoke<null>("quit_other_instances"),
  reclaimHotkeys: () => invoke<HotkeyStatus>("reclaim_hotkeys"),
  checkOutputAccess: () => invoke<OutputAccess[]>("check_output_access"),
  revealOutputDirectory: (kind: OutputKind) => invoke<null>("reveal_output_directory", { kind }),
  openFilesPermissionSettings: () => invoke<null>("open_files_permission_settings"),
  setUpdateCheckEnabled: (enabled: boolean) => invoke<EnabledResponse>("set_update_check_enabled", { enabled }),
  setSetupReviewed: (reviewed: boolean) => invoke<null>("set_setup_reviewed", { reviewed }),
  getWedgeOrders: () => invoke<WedgeOrders>("get_wedge_orders"),
  // The back end only reads this flag; a failure is of no use to the caller.
  setDropRefusal: (refused: boolean): Promise<void> =>
    invoke("set_drop_refusal", { refused }).then(
      () => undefined,
      () => undefined,
    ),
  updateCheck: () => invoke<UpdateCheckResult>("update_check"),
  updateStatus: () => invoke<UpdateStatus | null>("update_status"),
  updateDownload: () => invoke<UpdateStatus>("update_download"),
  updateInstall: () => invoke<null>("update_install"),
  updateClear: () => invoke<null>("update_clear"),
  getRuntimeInfo: () => invoke<MachineInfo>("machine_info"),
  installRuntimeComponents: (componentIds: string[]) =>
    invoke<null>("install_runtime_components", { componentIds }),
  onUpdateStatus: (handler: (status: UpdateStatus | null) => void): Promise<Unlisten> =>
    listen<UpdateStatus | null>("update://status", ({ payload }) => handler(payload)),
  onUpdateProgress: (handler: (progress: UpdateProgress) => void): Promise<Unlisten> =>
    listen<UpdateProgress>("update://progress", ({ payload }) => handler(payload)),
} as const;

export type Api = typeof api;
