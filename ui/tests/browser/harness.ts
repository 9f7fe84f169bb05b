import { accessSync, constants, readFileSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { delimiter, extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll } from "vitest";

const contentTypes: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

/** Serves a built page on loopback; unknown paths get the document, as the shell does. */
export async function servePage(dir: string): Promise<{ origin: string; close: () => Promise<void> }> {
  const server: Server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? "/", "http://x").pathname).replace(/\/$/, "");
    const relative = normalize(path || "/index.html");
    let file = join(dir, relative);
    let body: Buffer;
    try {
      if (relative.includes("..")) throw new Error("outside");
      body = await readFile(file);
    } catch {
      file = join(dir, "index.html");
      body = await readFile(file);
    }
    response.writeHead(200, { "content-type": contentTypes[extname(file)] ?? "application/octet-stream" });
    response.end(body);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

/** Debian's chromium, found on PATH (or named by KELTO_CHROMIUM). */
export function findChromium(): string {
  const named = process.env.KELTO_CHROMIUM;
  if (named) return named;
  for (const dir of (process.env.PATH ?? "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {
        // next
      }
    }
  }
  throw new Error("chromium was not found on PATH; scripts/install-deps installs it");
}

export async function launchBrowser(): Promise<Browser> {
  const asRoot = process.getuid?.() === 0;
  // Playwright gives every launch a fresh, empty profile folder of its own.
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    chromiumSandbox: !asRoot,
    args: [
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

const mockSource = readFileSync(fileURLToPath(new URL("./mockBackend.js", import.meta.url)), "utf8");

export interface MockConfig {
  label?: string;
  state?: Record<string, unknown>;
  files?: Record<string, { size?: number; text?: string; missing?: boolean; folder?: boolean }>;
  // A text, or {message, code} as the shell rejects a failure whose back-end error has a code.
  failures?: Record<string, string | { message: string; code: string }>;
  replies?: Record<string, unknown>;
  dialogResult?: unknown;
  saveResult?: unknown;
}

/** A browser context whose pages all run against the mock back end. */
export async function mockedContext(
  browser: Browser,
  config: MockConfig = {},
  options: Parameters<Browser["newContext"]>[0] = {},
): Promise<BrowserContext> {
  const context = await browser.newContext({ viewport: { width: 1100, height: 760 }, ...options });
  await context.addInitScript(`window.__KELTO_MOCK_CONFIG__ = ${JSON.stringify(config)};`);
  await context.addInitScript(mockSource);
  return context;
}

/** Opens a page and collects its script errors, which every test expects to be none. */
export async function openPage(context: BrowserContext, url: string): Promise<{ page: Page; errors: string[] }> {
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.view !== undefined);
  return { page, errors };
}

/** One browser and one page server for the tests of a file, started before them and closed after. */
export function usePageServer(dir: string): { browser: Browser; origin: string } {
  const suite = {} as { browser: Browser; origin: string };
  let server: Awaited<ReturnType<typeof servePage>> | undefined;
  beforeAll(async () => {
    suite.browser = await launchBrowser();
    server = await servePage(dir);
    suite.origin = server.origin;
  });
  afterAll(async () => {
    await suite.browser?.close();
    await server?.close();
  });
  return suite;
}
