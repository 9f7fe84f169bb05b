import { ViewPlaceholder } from "../ViewPlaceholder";

export function ShareNoticeView() {
  return <ViewPlaceholder name="share-notice" />;
}
