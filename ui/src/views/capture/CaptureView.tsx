import { ViewPlaceholder } from "../ViewPlaceholder";

export function CaptureView() {
  return <ViewPlaceholder name="capture" />;
}
