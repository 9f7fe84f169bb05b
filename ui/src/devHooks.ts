import { api } from "./bridge/api";
import * as shell from "./bridge/shell";

declare global {
  interface Window {
    __KELTO_DEV__?: { api: typeof api; shell: typeof shell };
  }
}

// Handles for the browser tests; loaded only where the gallery is (never in the product).
window.__KELTO_DEV__ = { api, shell };
