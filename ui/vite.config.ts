import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { tesseractFiles } from "./tesseractFiles";

// The gallery of kit components exists in the dev server and in a "gallery" build for tests;
// the product build leaves it out entirely.
export default defineConfig(({ command, mode }) => ({
  plugins: [react(), tesseractFiles()],
  define: {
    __KELTO_GALLERY__: JSON.stringify(command === "serve" || mode === "gallery"),
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    target: "es2022",
  },
  test: {
    projects: [
      {
        extends: true,
        test: { name: "unit", environment: "node", include: ["src/**/*.test.ts"] },
      },
      {
        extends: true,
        test: { name: "components", environment: "jsdom", include: ["src/**/*.test.tsx"] },
      },
      {
        extends: true,
        test: {
          name: "browser",
          environment: "node",
          include: ["tests/browser/**/*.test.ts"],
          globalSetup: ["tests/browser/globalSetup.ts"],
          testTimeout: 60_000,
          hookTimeout: 120_000,
        },
      },
    ],
  },
}));
