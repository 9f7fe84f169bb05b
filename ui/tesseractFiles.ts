// The OCR engine's files, copied from the npm packages into the page under /tesseract/ so that
// every path is the page's own: the worker script, the LSTM-only cores (the worker picks one by
// the web view's WebAssembly support) and the two best_int language models.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { gunzipSync, gzipSync } from "node:zlib";
import type { Plugin } from "vite";
import { withoutConfigParameters } from "./src/ocr/modelConfig";

const require = createRequire(import.meta.url);
const packageDir = (name: string) => dirname(require.resolve(`${name}/package.json`));

export function tesseractFileMap(): Record<string, string> {
  const core = packageDir("tesseract.js-core");
  const files: Record<string, string> = {
    "tesseract/worker.min.js": join(packageDir("tesseract.js"), "dist", "worker.min.js"),
  };
  for (const name of ["tesseract-core-relaxedsimd-lstm", "tesseract-core-simd-lstm", "tesseract-core-lstm"]) {
    files[`tesseract/core/${name}.wasm.js`] = join(core, `${name}.wasm.js`);
  }
  for (const lang of ["eng", "chi_sim"]) {
    files[`tesseract/lang/${lang}.traineddata.gz`] = join(
      packageDir(`@tesseract.js-data/${lang}`),
      "4.0.0_best_int",
      `${lang}.traineddata.gz`,
    );
  }
  return files;
}

// Parameters of the legacy engine that the Chinese model's config sets. The LSTM-only cores are
// built without that engine, so each line would only print "Parameter not found" at the first
// recognition; the lines that the cores know stay.
const legacyOnlyParameters = new Set([
  "language_model_ngram_on",
  "segsearch_max_char_wh_ratio",
  "language_model_ngram_space_delimited_language",
  "language_model_use_sigmoidal_certainty",
  "language_model_ngram_nonmatch_score",
  "classify_integer_matcher_multiplier",
  "assume_fixed_pitch_char_segment",
  "allow_blob_division",
]);

/** A file's bytes as the page serves them: models without the lines of legacy parameters. */
function pageFileBytes(fileName: string, source: string): Uint8Array {
  const bytes = readFileSync(source);
  if (!fileName.endsWith(".traineddata.gz")) return bytes;
  return gzipSync(withoutConfigParameters(new Uint8Array(gunzipSync(bytes)), legacyOnlyParameters), { level: 9 });
}

export function tesseractFiles(): Plugin {
  const files = tesseractFileMap();
  return {
    name: "kelto-tesseract-files",
    configureServer(server) {
      server.middlewares.use((request, response, next) => {
        const path = (request.url ?? "").split("?")[0].replace(/^\//, "");
        const source = files[path];
        if (!source) return next();
        response.setHeader("content-type", path.endsWith(".js") ? "text/javascript" : "application/octet-stream");
        response.end(pageFileBytes(path, source));
      });
    },
    generateBundle() {
      for (const [fileName, source] of Object.entries(files)) {
        this.emitFile({ type: "asset", fileName, source: pageFileBytes(fileName, source) });
      }
    },
  };
}
