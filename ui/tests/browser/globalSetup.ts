import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import type { TestProject } from "vitest/node";

declare module "vitest" {
  export interface ProvidedContext {
    productDir: string;
    galleryDir: string;
  }
}

const root = fileURLToPath(new URL("../..", import.meta.url));

// The browser tests load real builds: the product as it ships, and the same page with the
// development gallery. Both go to a temporary folder so ui/dist is left alone.
export default async function setup(project: TestProject) {
  const base = await mkdtemp(join(tmpdir(), "kelto-page-test-"));
  const productDir = join(base, "product");
  const galleryDir = join(base, "gallery");
  await build({ root, logLevel: "warn", build: { outDir: productDir, emptyOutDir: true } });
  await build({ root, logLevel: "warn", mode: "gallery", build: { outDir: galleryDir, emptyOutDir: true } });
  project.provide("productDir", productDir);
  project.provide("galleryDir", galleryDir);
  return async () => {
    await rm(base, { recursive: true, force: true });
  };
}
