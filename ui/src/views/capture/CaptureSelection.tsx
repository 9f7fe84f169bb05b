import type { Selection } from "../../page/pageUtils";

/** The selected area with its corner marks and size chip; it ignores the pointer. */
export function CaptureSelection({ selection, chip }: { selection: Selection; chip: string }) {
  return (
    <div
      className="capture-selection"
      style={{ left: selection.left, top: selection.top, width: selection.width, height: selection.height }}
    >
      <span className="capture-corner capture-corner-tl" />
      <span className="capture-corner capture-corner-tr" />
      <span className="capture-corner capture-corner-bl" />
      <span className="capture-corner capture-corner-br" />
      <span className="capture-size-chip">{chip}</span>
    </div>
  );
}
