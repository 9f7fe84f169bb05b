import type { FileInfo, RadialPointer } from "../../bridge/types";
import { filePillText } from "./RingCenter";

export interface RingDragFileProps {
  fileInfo: readonly FileInfo[];
  preview: string;
  pointer: RadialPointer;
  t: (key: string) => string;
}

// The ghost sits below and right of the pointer and stays inside the 760 px window.
const place = (value: number) => Math.min(610, Math.max(12, value + 24));

/** The dragged file that follows the gesture's pointer. */
export function RingDragFile({ fileInfo, preview, pointer, t }: RingDragFileProps) {
  return (
    <div className="radial-drag-file" style={{ left: place(pointer.x), top: place(pointer.y) }}>
      <img src={preview} alt="" draggable={false} />
      <span>{filePillText(fileInfo, t)}</span>
    </div>
  );
}
