import { viewNames } from "../bridge/backendTables";

export { viewNames };

export type ViewName = (typeof viewNames)[number];

/** The view named by the address's `view` parameter, compared exactly; anything else is "main". */
export function viewFromUrl(search: string = globalThis.location?.search ?? ""): ViewName {
  const view = new URLSearchParams(search).get("view");
  return (viewNames as readonly string[]).includes(view ?? "") ? (view as ViewName) : "main";
}
