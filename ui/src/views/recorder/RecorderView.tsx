import { ViewPlaceholder } from "../ViewPlaceholder";

export function RecorderView() {
  return <ViewPlaceholder name="recorder" />;
}
