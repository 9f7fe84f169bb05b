// For the ring's tests: the inspected record of a file in a home folder, by name and kind.
import type { FileInfo, FileKind } from "../../bridge/types";

export function fileInfoOf(name: string, kind: FileKind): FileInfo {
  const dot = name.lastIndexOf(".");
  return {
    path: `/home/kelto/${name}`,
    name,
    extension: dot > 0 ? name.slice(dot + 1) : "",
    kind,
    size: 1000,
    modified: null,
    preview: null,
    width: null,
    height: null,
  };
}
