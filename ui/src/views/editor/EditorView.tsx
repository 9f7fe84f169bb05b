import { ViewPlaceholder } from "../ViewPlaceholder";

export function EditorView() {
  return <ViewPlaceholder name="editor" />;
}
