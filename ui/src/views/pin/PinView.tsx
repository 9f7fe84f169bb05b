import { ViewPlaceholder } from "../ViewPlaceholder";

export function PinView() {
  return <ViewPlaceholder name="pin" />;
}
