import { ViewPlaceholder } from "../ViewPlaceholder";

export function HomeView() {
  return <ViewPlaceholder name="main" />;
}
