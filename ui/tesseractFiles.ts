// The OCR engine's files, copied from the npm packages into the page under /tesseract/ so that
// every path is the page's own: the worker script, the LSTM-only cores (the worker picks one by
// the web view's WebAssembly support) and the two best_int language models.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import type { Plugin } from "vite";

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
        response.end(readFileSync(source));
      });
    },
    generateBundle() {
      for (const [fileName, source] of Object.entries(files)) {
        this.emitFile({ type: "asset", fileName, source: readFileSync(source) });
      }
    },
  };
}
