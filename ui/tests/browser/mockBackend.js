// A stand-in for the native shell and back end, injected into a page before its scripts run.
// It answers every command with fixture behaviour, records the calls, and passes events between
// the pages of one browser context (a BroadcastChannel), so that emitTo and events "to every
// window" work across pages. Each page keeps its own back-end state.
//
// Configure with window.__KELTO_MOCK_CONFIG__ (set by an earlier init script):
// (the label may also come from a "mockLabel" address parameter)
//   { label, state: {...overrides}, files: {path: {size, text, missing}},
//     failures: {command: text, or {message, code} as the shell sends a failure with a code},
//     replies: {command: value}, job: {progress: [[done, total, packaging]], outcome, error} }
// Control it from a test through window.__KELTO_MOCK__ (see `control` below).
(() => {
  const config = window.__KELTO_MOCK_CONFIG__ || {};
  const params = new URLSearchParams(location.search);
  const view = params.get("view") || "main";
  const defaultLabels = { "result-card": "result-mock", "share-notice": "share-mock" };
  const label = config.label || params.get("mockLabel") || defaultLabels[view] || view;

  const home = "/home/kelto";
  const clone = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));

  const defaultSettings = {
    fileOutputMode: "alongside",
    fileOutputDir: `${home}/Downloads/Kelto`,
    screenshotDir: `${home}/Pictures/Kelto`,
    recordingDir: `${home}/Videos/Kelto`,
    autoReveal: true,
    dragEnabled: true,
    shareEnabled: true,
    autostart: false,
    language: "",
    updateCheckEnabled: true,
    updateFeedUrl: "",
    wedgeOrders: {},
    setupReviewed: false,
    defaultFileOutputDir: `${home}/Downloads/Kelto`,
    defaultScreenshotDir: `${home}/Pictures/Kelto`,
    defaultRecordingDir: `${home}/Videos/Kelto`,
  };

  const state = Object.assign(
    {
      settings: defaultSettings,
      history: [],
      editorSession: null,
      pinned: null,
      pinCount: 0,
      pinZoomed: false,
      radial: { files: [], mode: "actions", dragging: false, visible: false },
      captureSession: null,
      recording: null,
      peers: [],
      offers: [],
      shareDelivered: [],
      shareRefusal: null,
      updateStatus: null,
      updateFeed: null,
      components: null,
    },
    clone(config.state) || {},
  );
  // Settings given in the configuration override single fields of the defaults.
  state.settings = Object.assign({}, defaultSettings, config.state && config.state.settings);
  const files = config.files || {};
  const failures = Object.assign({}, config.failures);
  const replies = Object.assign({}, config.replies);
  let nextJob = config.job || null;
  let heldJob = null;

  // ---- events ------------------------------------------------------------------------------

  const channel = new BroadcastChannel("kelto-mock");
  const delivered = [];

  function deliverHere(name, payloadJson) {
    setTimeout(() => {
      delivered.push({ name, payload: JSON.parse(payloadJson), at: Date.now() });
      if (typeof window.__KELTO_DELIVER__ === "function") window.__KELTO_DELIVER__(name, payloadJson);
    }, 0);
  }

  channel.onmessage = ({ data }) => {
    if (!data.target || data.target === label) deliverHere(data.name, data.payloadJson);
  };

  /** To every page of the context, or only to the page whose label is `target`. */
  function emit(name, payload, target) {
    const payloadJson = JSON.stringify(payload === undefined ? null : payload);
    if (!target || target === label) deliverHere(name, payloadJson);
    channel.postMessage({ name, payloadJson, target: target || null });
  }

  // ---- file fixtures -----------------------------------------------------------------------

  const kindTable = {
    image: ["png", "jpg", "jpeg", "webp", "tiff", "tif", "bmp", "gif", "heic", "heif", "avif"],
    video: ["mp4", "mov", "m4v", "avi", "mkv", "webm"],
    audio: ["mp3", "wav", "m4a", "aiff", "aif", "caf", "flac", "ogg"],
    pdf: ["pdf"],
    document: ["docx", "doc", "rtf", "odt", "txt", "md", "html", "htm", "pages"],
    presentation: ["pptx", "ppt", "key"],
    spreadsheet: ["xlsx", "xls", "xlsb", "ods", "csv", "tsv", "numbers"],
  };
  const entryKindTable = {
    image: kindTable.image,
    video: kindTable.video,
    text: ["md", "txt", "csv", "tsv", "htm", "html"],
  };
  const imageMime = {
    png: "image/png", jpg: "image/jpeg", jpeg: "image/jpeg", webp: "image/webp", tif: "image/tiff",
    tiff: "image/tiff", bmp: "image/bmp", gif: "image/gif", heic: "image/heic", heif: "image/heic", avif: "image/avif",
  };
  // A 1 x 1 orange pixel.
  const tinyPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8X8/wHwAFgwJ/l0TfZQAAAABJRU5ErkJggg==";

  const nameOf = (path) => path.split(/[\\/]/).pop() || path;
  const folderOfPath = (path) => {
    const slash = path.lastIndexOf("/");
    return slash > 0 ? path.slice(0, slash) : "/";
  };
  const extOf = (path) => {
    const name = nameOf(path);
    const dot = name.lastIndexOf(".");
    return dot > 0 ? name.slice(dot + 1).toLowerCase() : "";
  };
  const stemOf = (path) => {
    const name = nameOf(path);
    const dot = name.lastIndexOf(".");
    return dot > 0 ? name.slice(0, dot) : name || "output";
  };
  const kindOf = (path) => Object.keys(kindTable).find((k) => kindTable[k].includes(extOf(path))) || "other";
  const entryKindOf = (path) => Object.keys(entryKindTable).find((k) => entryKindTable[k].includes(extOf(path))) || "file";
  const exists = (path) => typeof path === "string" && path.trim() !== "" && !path.endsWith("/") && !(files[path] && files[path].missing);
  const sizeOf = (path) => (files[path] && files[path].size) || 2048;

  function fileInfo(path) {
    const kind = kindOf(path);
    const image = kind === "image";
    return {
      path,
      name: nameOf(path),
      extension: extOf(path),
      kind,
      size: sizeOf(path),
      modified: 1_700_000_000,
      preview: image ? `data:image/png;base64,${tinyPng}` : null,
      width: image ? 1 : null,
      height: image ? 1 : null,
    };
  }

  function outputPath(source, suffix, extension, folder) {
    const dir = folder || (state.settings.fileOutputMode === "custom" ? state.settings.fileOutputDir : folderOfPath(source));
    return `${dir}/${stemOf(source)}${suffix}.${extension}`;
  }

  const pad = (n, width = 2) => String(n).padStart(width, "0");
  function stamp(date = new Date()) {
    return `${date.getFullYear()}${pad(date.getMonth() + 1)}${pad(date.getDate())}-${pad(date.getHours())}${pad(date.getMinutes())}${pad(date.getSeconds())}`;
  }

  // ---- history -----------------------------------------------------------------------------

  function normaliseHistory(list) {
    const kept = list.filter((entry) => entry.pinned || exists(entry.path));
    kept.sort((a, b) => Number(b.pinned) - Number(a.pinned) || b.at - a.at);
    return kept.slice(0, Math.max(300, kept.filter((e) => e.pinned).length));
  }

  function publishHistory() {
    emit("history://changed", state.history);
    return clone(state.history);
  }

  function recordHistory(paths) {
    for (const path of paths) {
      if (!exists(path)) continue;
      state.history = state.history.filter((entry) => entry.path !== path);
      state.history.push({ path, kind: entryKindOf(path), at: Date.now(), pinned: false });
    }
    state.history = normaliseHistory(state.history);
    return publishHistory();
  }

  // ---- file actions ------------------------------------------------------------------------

  const toolSuffix = {
    compress: " (compressed)", rotate: " (rotated)", flip: " (flipped)", grayscale: " (grayscale)",
    resizeHalf: " (50%)", resize720: " (720p)", stripMetadata: " (clean)", mute: " (muted)", mono: " (mono)",
    frame: " (frame)",
  };

  /** The fixture result of one job: its progress steps and then an outcome or an error. */
  function planJob(action, paths, target) {
    if (!Array.isArray(paths) || paths.length === 0) return { progress: [], error: "errNoFiles" };
    const kinds = paths.map(kindOf);
    const first = paths[0];
    const steps = (n) => Array.from({ length: n }, (_, i) => [i + 1, n, false]);
    switch (action) {
      case "open":
        return { progress: [], outcome: { outputs: paths, message: "outcomeOpened" } };
      case "reveal":
        return { progress: [], outcome: { outputs: [first], message: "outcomeRevealed" } };
      case "merge":
        if (paths.length > 1 && kinds.every((k) => k === "pdf"))
          return { progress: steps(paths.length), outcome: { outputs: [outputPath(first, " (merged)", "pdf")], message: "outcomeMergedPdfs" } };
        if (paths.length > 1 && kinds.every((k) => k === "image"))
          return { progress: steps(paths.length), outcome: { outputs: [outputPath(first, " (merged)", "pdf")], message: "outcomeImagesToPdf" } };
        return { progress: [], error: "errMergeKinds" };
      case "split":
        if (!kinds.every((k) => k === "pdf")) return { progress: [], error: "errSplitPdf" };
        return { progress: steps(2), outcome: { outputs: [1, 2].map((n) => outputPath(first, ` (page ${n})`, "pdf")), message: "outcomeSaved" } };
      case "text":
        if (!kinds.every((k) => k === "pdf")) return { progress: [], error: "errTextPdf" };
        return { progress: [], outcome: { outputs: paths.map((p) => outputPath(p, "", "txt")), message: "outcomePdfText" } };
      case "convert": {
        if (!target) return { progress: [], error: "Choose a target format." };
        if (kinds[0] === "pdf" && imageMime[target]) {
          const pages = [1, 2, 3].map((n) => outputPath(first, ` (page ${n})`, target));
          return { progress: steps(3), outcome: { outputs: pages, message: "outcomePdfPages" } };
        }
        if (kinds[0] === "pdf" && !["txt", "md", "docx", "rtf"].includes(target)) return { progress: [], error: "errPdfTarget" };
        const progress = steps(paths.length);
        if (["pdf", "docx"].includes(target)) progress.push([paths.length, paths.length, true]);
        return { progress, outcome: { outputs: paths.map((p) => outputPath(p, "", target)), message: "outcomeSaved" } };
      }
      default:
        if (toolSuffix[action] === undefined) return { progress: [], error: `Unknown action: ${action}` };
        return {
          progress: steps(paths.length),
          outcome: { outputs: paths.map((p) => outputPath(p, toolSuffix[action], action === "frame" ? "png" : extOf(p) || "bin")), message: "outcomeSaved" },
        };
    }
  }

  function runJob(jobId, action, paths, target) {
    const plan = nextJob || planJob(action, paths, target);
    nextJob = null;
    // A scripted `stepMs` spaces the job's events out, as a real job's take time.
    const steps = (plan.progress || []).map(([done, total, packaging]) => () =>
      emit("app://file-action-progress", { jobId, done, total, packaging: Boolean(packaging) }));
    steps.push(() => {
      if (plan.outcome) {
        for (const path of plan.outcome.outputs) if (!files[path]) files[path] = { size: 4096 };
        recordHistory(plan.outcome.outputs);
        emit("app://file-result", plan.outcome);
      }
      emit("app://file-action-finished", { jobId, outcome: plan.outcome || null, error: plan.outcome ? null : (plan.error ?? null) });
    });
    const start = () => {
      if (!plan.stepMs) return steps.forEach((step) => step());
      steps.forEach((step, index) => setTimeout(step, plan.stepMs * (index + 1)));
    };
    // A held job sends nothing until the test lets it go, so what the page shows before the first
    // event can be checked however slow the machine is.
    if (plan.held) heldJob = start;
    else start();
  }

  // ---- commands ----------------------------------------------------------------------------

  const argError = (command, key) => `invalid args \`${key}\` for command \`${command}\``;
  function need(command, args, key, type) {
    const value = args[key];
    const ok = type === "array" ? Array.isArray(value) : typeof value === type;
    if (!ok) throw argError(command, key);
    return value;
  }

  const hotkeys = { live: true, hotkeys: ["Alt+Shift+2", "Alt+Shift+3", "Alt+Shift+4"], others: [], failed: [] };

  function updateStatusRecord(fields) {
    return Object.assign(
      {
        state: "current", currentVersion: "0.1.16", availableVersion: "", fileName: "", size: 0, sha256: "",
        notes: "", date: "", path: null, message: "", feedUrl: state.settings.updateFeedUrl, signed: true, artifactKey: "linux-x86_64",
      },
      fields,
    );
  }

  function components() {
    if (!state.components) {
      // The back end's package table, for the rows it can install.
      const packages = {
        "pdf-to-word": "poppler-utils", "pdf-engine": "texlive-xetex", pandoc: "pandoc", "pdf-render": "poppler-utils",
        "image-backend": "imagemagick", media: "ffmpeg",
      };
      const row = (id, name, category, role, source, available, installable) => ({
        id, name, category, role, source, available, installable, version: available && source === "external" ? "1.0" : null,
        path: available && source === "external" ? `/usr/bin/${id}` : null, package: installable ? packages[id] : null,
      });
      state.components = [
        row("native-pdf", "Built-in PDF engine", "documents", "PDF merge / split / rotate / compress / metadata", "bundled", true, false),
        row("office-parser", "Built-in Office parser", "documents", "PPTX / XLSX / CSV / TSV -> Markdown", "bundled", true, false),
        row("pdf-to-word", "Poppler PDF -> Word", "documents", "PDF pages -> image-preserving DOCX", "external", true, true),
        row("document-pdf", "Pandoc PDF pipeline", "documents", "DOCX / RTF / ODT / TXT / MD / HTML -> PDF", "external", false, false),
        row("pdf-engine", "Pandoc PDF engine: Typst", "documents", "DOCX / RTF / ODT / TXT / MD / HTML -> PDF", "external", false, true),
        row("pandoc", "Pandoc", "documents", "DOCX / RTF / TXT / MD / HTML conversion", "external", false, true),
        row("native-image", "libvips", "graphics", "PNG / JPEG / WebP / TIFF / BMP / GIF", "bundled", true, false),
        row("pdf-render", "Poppler pdftoppm", "graphics", "PDF pages -> PNG / JPG / TIFF", "external", true, true),
        row("image-backend", "ImageMagick", "graphics", "HEIC / HEIF / AVIF and system image export", "external", true, true),
        row("media", "FFmpeg", "video", "Video / audio conversion, compression and frames", "external", true, true),
        row("ocr", "Tesseract (WebAssembly)", "ocr", "English + Simplified Chinese on-device OCR", "bundled", true, false),
        row("screen-capture", "X11 screen capture", "capture", "Area / full-screen capture", "bundled", true, false),
      ];
    }
    return state.components;
  }

  function endCapture() {
    state.captureSession = null;
  }

  function saveCapture(path) {
    files[path] = { size: 8192 };
    recordHistory([path]);
    emit("app://file-result", { outputs: [path], message: "outcomeSaved" });
  }

  const commands = {
    inspect_files: (a) => need("inspect_files", a, "paths", "array").filter(exists).map(fileInfo),
    perform_file_action: (a) => {
      const jobId = need("perform_file_action", a, "jobId", "string");
      const action = need("perform_file_action", a, "action", "string");
      const paths = need("perform_file_action", a, "paths", "array");
      setTimeout(() => runJob(jobId, action, paths, a.target ?? null), 0);
      return null;
    },
    reveal_file: (a) => {
      if (!exists(a.path)) throw `The file manager could not find ${a.path}.`;
      return null;
    },
    stand_down_radial: () => {
      if (!state.radial.dragging) state.radial.visible = false;
      return null;
    },
    open_file: (a) => {
      if (!exists(a.path)) throw `Could not open ${a.path}. The default application may be missing.`;
      return null;
    },
    read_text_file: (a) => {
      const path = need("read_text_file", a, "path", "string");
      if (!exists(path)) throw "errNotAFile";
      if (sizeOf(path) > 8 * 1024 * 1024) throw "errTextTooLarge";
      return (files[path] && files[path].text) ?? "Sample text\n";
    },
    read_image_data: (a) => {
      const path = need("read_image_data", a, "path", "string");
      const mime = imageMime[extOf(path)];
      if (!mime) throw "This file is not a supported image.";
      if (!exists(path)) throw "errNotAFile";
      if (sizeOf(path) > 64 * 1024 * 1024) throw "errImageTooLarge";
      return `data:${mime};base64,${tinyPng}`;
    },
    save_image_data: (a) => {
      const source = need("save_image_data", a, "source", "string");
      const dataUrl = need("save_image_data", a, "dataUrl", "string");
      if (dataUrl.length > 134_217_728) throw "errEditDataTooLarge";
      if (!dataUrl.includes(",")) throw "Invalid image data.";
      const path = outputPath(source, a.suffix ?? " (annotated)", "png");
      files[path] = { size: dataUrl.length };
      recordHistory([path]);
      return path;
    },
    render_pdf_pages: (a) => {
      const path = need("render_pdf_pages", a, "path", "string");
      if (kindOf(path) !== "pdf" || !exists(path)) throw "PDF page rendering failed.";
      const dir = `${home}/.local/share/app.vam.kelto/captures/ocr-${stamp()}-000`;
      return [1, 2].map((n) => `${dir}/Page-${n}.png`);
    },
    cleanup_pdf_pages: (a) => {
      need("cleanup_pdf_pages", a, "paths", "array");
      return null;
    },
    save_text_near: (a) => {
      const source = need("save_text_near", a, "source", "string");
      const text = need("save_text_near", a, "text", "string");
      if (new TextEncoder().encode(text).length > 8 * 1024 * 1024) throw "errTextTooLarge";
      const path = outputPath(source, a.suffix ?? " (OCR)", "txt");
      files[path] = { size: text.length, text };
      recordHistory([path]);
      return path;
    },
    copy_file_to: (a) => {
      if (!exists(a.source)) throw "No such file or directory (os error 2)";
      files[a.destination] = files[a.source] || { size: 2048 };
      return null;
    },
    open_screen_recording_settings: () => {
      throw "Screen Recording settings are macOS-specific.";
    },
    get_capture_session: () => state.captureSession,
    screen_capture_access_status: () => true,
    start_capture: (a) => {
      if (a.mode !== "screenshot" && a.mode !== "recording") throw argError("start_capture", "mode");
      state.captureSession = {
        mode: a.mode,
        source: { path: `${home}/.local/share/app.vam.kelto/captures/screen-${stamp()}-000.png`, width: 1920, height: 1080, monitorX: 0, monitorY: 0, scaleFactor: 1 },
      };
      emit("capture://ready", state.captureSession);
      return state.captureSession;
    },
    cancel_capture: () => {
      endCapture();
      return null;
    },
    capture_crop: (a) => {
      const rect = a.rect;
      if (!state.captureSession) throw "No capture session is active.";
      if (!rect || typeof rect.width !== "number" || typeof rect.height !== "number") throw argError("capture_crop", "rect");
      const { width, height } = state.captureSession.source;
      if (Math.round(rect.width * width) <= 1 || Math.round(rect.height * height) <= 1 || rect.x >= 1 || rect.y >= 1) throw "errNoSelection";
      const path = `${state.settings.screenshotDir}/Kelto-${stamp()}.png`;
      endCapture();
      saveCapture(path);
      return path;
    },
    capture_fullscreen: () => {
      const path = `${state.settings.screenshotDir}/Kelto-${stamp()}.png`;
      saveCapture(path);
      return path;
    },
    start_recording: (a) => {
      if (state.recording) throw "A recording is already in progress.";
      if (!state.captureSession) throw "No capture session is active.";
      if (!a.rect) throw argError("start_recording", "rect");
      const d = new Date();
      const when = `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}.${pad(d.getMinutes())}.${pad(d.getSeconds())}`;
      state.recording = { output: `${state.settings.recordingDir}/Kelto Recording ${when}.mp4`, startedAt: Date.now() };
      endCapture();
      emit("recording://started", state.recording);
      return state.recording;
    },
    recording_capabilities: () => ({ audio: false, fps: true }),
    stop_recording: () => {
      const recording = state.recording;
      state.recording = null;
      if (recording) saveCapture(recording.output);
      return recording;
    },
    recording_status: () => state.recording,
    get_editor_session: () => state.editorSession,
    close_editor: () => null,
    open_in_editor: (a) => {
      const path = need("open_in_editor", a, "path", "string");
      state.editorSession = { path, kind: entryKindOf(path) };
      emit("editor://open", state.editorSession);
      return state.editorSession;
    },
    pin_image: (a) => {
      const path = need("pin_image", a, "path", "string");
      if (!exists(path)) throw "The image to pin was not found.";
      state.pinCount += 1;
      state.pinZoomed = false;
      state.pinned = { id: state.pinCount, path, dataUrl: `data:image/jpeg;base64,${tinyPng}`, width: 320, height: 200 };
      emit("pin://show", state.pinned, "pin");
      return null;
    },
    get_pinned_image: () => state.pinned,
    pin_ready: () => null,
    close_pin: () => null,
    zoom_pin: () => {
      if (!state.pinned) throw "Nothing is pinned.";
      state.pinZoomed = !state.pinZoomed;
      return state.pinZoomed;
    },
    get_radial_context: () =>
      state.radial.files.length === 0
        ? null
        : { files: state.radial.files, fileInfo: state.radial.files.filter(exists).map(fileInfo), mode: state.radial.mode, dragging: state.radial.dragging },
    hide_radial: () => {
      state.radial.dragging = false;
      state.radial.visible = false;
      return null;
    },
    show_files_in_radial: (a) => {
      const list = need("show_files_in_radial", a, "files", "array");
      state.radial = { files: list, mode: a.mode || "actions", dragging: false, visible: true };
      emit("radial://show", { files: list, fileInfo: list.filter(exists).map(fileInfo), mode: state.radial.mode, dragging: false }, "radial");
      return null;
    },
    share_answer: (a) => {
      const waiting = state.offers.some((offer) => offer.transferId === a.transferId);
      state.offers = state.offers.filter((offer) => offer.transferId !== a.transferId);
      return waiting;
    },
    share_refresh: () => state.peers,
    share_send: (a) => {
      const paths = need("share_send", a, "paths", "array");
      if (paths.length === 0) throw "share-no-files";
      const peer = state.peers.find((p) => p.id === a.peerId);
      if (!peer) throw "share-peer-gone";
      // state.shareRefusal {index, error}: the file at that index fails the call with the error,
      // the files before it stay delivered (state.shareDelivered), as the back end does.
      const refusal = state.shareRefusal;
      return paths.map((path, index) => {
        if (refusal && refusal.index === index) throw refusal.error;
        const transferId = `transfer-${index + 1}`;
        const base = { transferId, fileName: nameOf(path), peerName: peer.name, total: sizeOf(path) };
        emit("share://transfer", { ...base, sent: Math.floor(sizeOf(path) / 2), state: "sending", path: null });
        emit("share://transfer", { ...base, sent: sizeOf(path), state: "received", path: null });
        state.shareDelivered.push({ peerId: peer.id, path });
        return { name: nameOf(path), size: sizeOf(path), peer: peer.name };
      });
    },
    get_app_settings: () => state.settings,
    set_output_directory: (a) => {
      const key = { files: "fileOutputDir", screenshot: "screenshotDir", recording: "recordingDir" }[a.kind];
      if (!key) throw `Unknown output type: ${a.kind}`;
      const defaults = { files: "defaultFileOutputDir", screenshot: "defaultScreenshotDir", recording: "defaultRecordingDir" };
      const path = typeof a.path === "string" ? a.path.trim() : "";
      if (path && files[path] && !files[path].folder) throw "The selected output path is not a folder.";
      state.settings[key] = path || state.settings[defaults[a.kind]];
      return state.settings;
    },
    set_file_output_mode: (a) => {
      if (a.mode !== "alongside" && a.mode !== "custom") throw argError("set_file_output_mode", "mode");
      state.settings.fileOutputMode = a.mode;
      return state.settings;
    },
    set_auto_reveal: (a) => ({ enabled: (state.settings.autoReveal = need("set_auto_reveal", a, "enabled", "boolean")) }),
    set_drag_enabled: (a) => ({ enabled: (state.settings.dragEnabled = need("set_drag_enabled", a, "enabled", "boolean")) }),
    set_share_enabled: (a) => ({ enabled: (state.settings.shareEnabled = need("set_share_enabled", a, "enabled", "boolean")) }),
    set_autostart: (a) => {
      const enabled = need("set_autostart", a, "enabled", "boolean");
      state.settings.autostart = enabled;
      return { state: { enabled }, autostart: enabled };
    },
    set_language: (a) => {
      const language = String(a.language ?? "").trim().toLowerCase();
      if (language !== "en" && language !== "zh") throw "Unknown language.";
      state.settings.language = language;
      return language;
    },
    hotkey_status: () => hotkeys,
    quit_other_instances: () => null,
    reclaim_hotkeys: () => hotkeys,
    check_output_access: () => [
      { kind: "screenshot", path: state.settings.screenshotDir, ok: true },
      { kind: "recording", path: state.settings.recordingDir, ok: true },
      { kind: "files", path: state.settings.fileOutputMode === "custom" ? state.settings.fileOutputDir : state.settings.defaultFileOutputDir, ok: true },
    ],
    reveal_output_directory: (a) => {
      if (!["files", "screenshot", "recording"].includes(a.kind)) throw `Unknown output type: ${a.kind}`;
      return null;
    },
    open_files_permission_settings: () => {
      throw "Files and Folders settings are macOS-specific.";
    },
    set_update_check_enabled: (a) => ({ enabled: (state.settings.updateCheckEnabled = need("set_update_check_enabled", a, "enabled", "boolean")) }),
    set_setup_reviewed: (a) => {
      state.settings.setupReviewed = need("set_setup_reviewed", a, "reviewed", "boolean");
      return null;
    },
    get_wedge_orders: () => state.settings.wedgeOrders,
    set_drop_refusal: (a) => {
      need("set_drop_refusal", a, "refused", "boolean");
      return null;
    },
    update_check: () => {
      const feed = state.updateFeed;
      state.updateStatus = !state.settings.updateFeedUrl
        ? updateStatusRecord({ state: "error", message: "No update feed is configured." })
        : feed
          ? updateStatusRecord({ state: "available", ...feed })
          : updateStatusRecord({ state: "current" });
      emit("update://status", state.updateStatus);
      return { status: state.updateStatus, downloadReady: state.updateStatus.state === "available" };
    },
    update_status: () => state.updateStatus,
    update_download: () => {
      if (!state.updateStatus || state.updateStatus.state !== "available") throw "Run a check for updates first.";
      const total = state.updateStatus.size;
      emit("update://progress", { downloaded: Math.floor(total / 2), total, state: "downloading" });
      emit("update://progress", { downloaded: total, total, state: "verifying" });
      // As the back end: a verified download carries its digest as the message.
      state.updateStatus = {
        ...state.updateStatus,
        state: "ready",
        path: `/tmp/kelto-1000/Kelto Updates/${state.updateStatus.fileName}`,
        message: state.updateStatus.sha256,
      };
      emit("update://status", state.updateStatus);
      return state.updateStatus;
    },
    update_install: () => {
      if (!state.updateStatus || state.updateStatus.state !== "ready" || !state.updateStatus.path) throw "Download and verify an update first.";
      return null;
    },
    update_clear: () => {
      state.updateStatus = null;
      emit("update://status", null);
      return null;
    },
    machine_info: () => ({ platform: "linux", architecture: "x86_64", osVersion: "Debian GNU/Linux 12", appVersion: "0.1.16", components: components() }),
    install_runtime_components: (a) => {
      const ids = need("install_runtime_components", a, "componentIds", "array");
      for (const id of ids) {
        const component = components().find((c) => c.id === id);
        if (!component || !component.installable) throw "unsupported-runtime-component";
        component.available = true;
      }
      return null;
    },
    history_list: () => clone(state.history),
    history_import: (a) => {
      const entries = need("history_import", a, "entries", "array");
      for (const entry of entries) {
        const path = typeof entry.path === "string" ? entry.path.trim() : "";
        if (!path || state.history.some((e) => e.path === entry.path)) continue;
        state.history.push({ path: entry.path, kind: entryKindOf(entry.path), at: entry.at || 0, pinned: Boolean(entry.pinned) });
      }
      state.history = normaliseHistory(state.history);
      return publishHistory();
    },
    history_record: (a) => recordHistory(need("history_record", a, "paths", "array")),
    history_set_pinned: (a) => {
      for (const entry of state.history) if (entry.path === a.path) entry.pinned = Boolean(a.pinned);
      state.history = normaliseHistory(state.history);
      return publishHistory();
    },
    history_remove: (a) => {
      state.history = state.history.filter((entry) => entry.path !== a.path);
      return publishHistory();
    },
    history_clear: () => {
      state.history = state.history.filter((entry) => entry.pinned);
      return publishHistory();
    },
  };

  // Shell operations of the native side (see src/bridge/shell.ts).
  const shellOperations = {
    "plugin:event|emit_to": (a) => {
      emit(a.event, a.payload, a.target);
      return null;
    },
    "plugin:dialog|open": () => (config.dialogResult === undefined ? null : config.dialogResult),
    "plugin:dialog|save": () => (config.saveResult === undefined ? null : config.saveResult),
    "plugin:clipboard-manager|write_text": () => null,
    "plugin:clipboard-manager|write_image": () => null,
    "plugin:opener|open_url": (a) => {
      if (!/^(https?:|mailto:|tel:)/.test(a.url)) throw `Not allowed to open url ${a.url}`;
      return null;
    },
    "plugin:window|close": () => {
      control.closed = true;
      return null;
    },
    "plugin:window|start_dragging": () => null,
    "plugin:window|internal_toggle_maximize": () => null,
    "plugin:window|page_drawn": () => null,
  };

  const calls = [];
  const held = new Map();
  const eventsBeforeReply = new Set(["update_check", "update_download", "update_clear"]);

  const control = {
    label,
    state,
    calls,
    events: delivered,
    closed: false,
    commandNames: Object.keys(commands),
    /** Makes `command` fail with `text` until `succeed` is called. */
    fail(command, text) {
      failures[command] = text;
    },
    succeed(command) {
      delete failures[command];
      delete replies[command];
    },
    /** Makes `command` answer `value` without running its fixture. */
    reply(command, value) {
      replies[command] = value;
    },
    /** Scripts the next file-action job: {progress: [[done, total, packaging]], outcome | error, stepMs, held}. */
    scriptNextJob(plan) {
      nextJob = plan;
    },
    /** Lets a held job send its events. */
    releaseJob() {
      const start = heldJob;
      heldJob = null;
      if (start) start();
    },
    /** Holds the answers of `command` (they run when released), as a slow back end would. */
    hold(command) {
      if (!held.has(command)) held.set(command, []);
    },
    /** Lets the held calls of `command` answer, and the next ones answer at once. */
    release(command) {
      const waiting = held.get(command) || [];
      held.delete(command);
      waiting.forEach((run) => setTimeout(run, 0));
    },
    emit,
    /** The ring as the Shift-drag gesture brings it up: no files yet, dragging. */
    radialGesture(mode = "formats") {
      state.radial = { files: [], mode, dragging: true, visible: true };
      emit("radial://show", { files: [], fileInfo: [], mode, dragging: true }, "radial");
    },
    callsOf(command) {
      return calls.filter((call) => call.command === command);
    },
  };

  window.__KELTO_MOCK__ = control;
  window.__KELTO__ = {
    invoke(command, args) {
      const copy = clone(args) || {};
      calls.push({ command, args: copy, at: Date.now() });
      return new Promise((resolve, reject) => {
        // Replies come later, as from a real process; a held command waits for `release`.
        const later = held.has(command) ? (run) => held.get(command).push(run) : (run) => setTimeout(run, 0);
        // The update download's events reach the page before its reply, as in the shell, where
        // both pass through one main-thread queue.
        const answer = eventsBeforeReply.has(command) ? (settle) => setTimeout(settle, 0) : (settle) => settle();
        later(() => {
          try {
            if (command in failures) throw failures[command];
            if (command in replies) return resolve(clone(replies[command]));
            const handler = commands[command] || shellOperations[command];
            if (!handler) throw `Command ${command} not found`;
            const reply = clone(handler(copy));
            answer(() => resolve(reply));
          } catch (failure) {
            // A failure with a code goes as the shell's marker sends it, {message, code}.
            const coded = typeof failure === "object" && failure !== null && typeof failure.code === "string";
            reject(typeof failure === "string" || coded ? failure : String(failure));
          }
        });
      });
    },
  };
})();
