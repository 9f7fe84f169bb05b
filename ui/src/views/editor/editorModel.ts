// The editor's rules that need no DOM.
import type { SaveDialogOptions } from "../../bridge/shell";
import { fileNameOf, folderOf } from "../../page/pageUtils";

/** Save As proposes the file's own folder and name, with one filter named by the extension. */
export function saveAsRequest(path: string, extension: string): SaveDialogOptions {
  const request: SaveDialogOptions = { defaultPath: `${folderOf(path)}/${fileNameOf(path)}` };
  if (extension !== "") request.filters = [{ name: extension.toUpperCase(), extensions: [extension] }];
  return request;
}
