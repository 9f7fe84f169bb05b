import { extensionOf } from "../../page/pageUtils";

// The drag image must be in the document when setDragImage is called; it is kept out of sight
// above the viewport and removed once the browser has taken its picture.
const GHOST_LIFETIME_MS = 250;

/** A drag image of the file: its picture, or its extension on a tile, over its name. */
export function showDragGhost(transfer: DataTransfer, name: string, picture: HTMLImageElement | null): void {
  const ghost = document.createElement("div");
  ghost.className = "file-drag-ghost";
  const art = document.createElement("div");
  art.className = picture ? "file-drag-art is-image" : "file-drag-art";
  if (picture) {
    const copy = document.createElement("img");
    copy.src = picture.currentSrc || picture.src;
    copy.alt = "";
    art.append(copy);
  } else {
    art.textContent = extensionOf(name) || "file";
  }
  const label = document.createElement("span");
  label.className = "file-drag-label";
  label.textContent = name;
  ghost.append(art, label);
  document.body.append(ghost);
  transfer.setDragImage(ghost, 60, 60);
  window.setTimeout(() => ghost.remove(), GHOST_LIFETIME_MS);
}
