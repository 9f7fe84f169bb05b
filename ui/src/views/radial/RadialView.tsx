import { ViewPlaceholder } from "../ViewPlaceholder";

export function RadialView() {
  return <ViewPlaceholder name="radial" />;
}
