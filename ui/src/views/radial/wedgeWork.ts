// What choosing an action or tool wedge does. One table per kind of work, so that an id is named
// once; the ring's store carries the work out.

export type WedgeWork =
  /** The share panel opens for the shown files; nothing runs yet. */
  | { kind: "share" }
  /** Text recognition of every page of the first PDF, in the page. */
  | { kind: "pdfOcr" }
  /** The ring switches to its formats. */
  | { kind: "formats" }
  /** The editor opens on the first file, with no tool preselected. */
  | { kind: "editor" }
  /** A file action over all the shown files. */
  | { kind: "job"; action: string; target: string | null };

const editorWedges = new Set(["ocr", "edit", "annotate", "redact", "addBackground", "crop", "cutout"]);

// Conversions with a fixed target, offered as tools.
const convertTo: Record<string, string> = { extractAudio: "m4a", plain: "txt" };

// Ids whose file action has another name; every other id is its own action.
const renamedActions: Record<string, string> = {
  metadata: "stripMetadata",
  hd720: "resize720",
};

const own = (table: Record<string, string>, id: string): string | undefined =>
  Object.prototype.hasOwnProperty.call(table, id) ? table[id] : undefined;

export function wedgeWork(id: string): WedgeWork {
  if (id === "send") return { kind: "share" };
  if (id === "pdfOcr") return { kind: "pdfOcr" };
  if (id === "convert") return { kind: "formats" };
  if (editorWedges.has(id)) return { kind: "editor" };
  const target = own(convertTo, id);
  if (target !== undefined) return { kind: "job", action: "convert", target };
  return { kind: "job", action: own(renamedActions, id) ?? id, target: null };
}
