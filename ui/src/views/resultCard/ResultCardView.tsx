import { ViewPlaceholder } from "../ViewPlaceholder";

export function ResultCardView() {
  return <ViewPlaceholder name="result-card" />;
}
