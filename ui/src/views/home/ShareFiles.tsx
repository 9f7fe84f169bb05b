import { File, GripVertical } from "lucide-react";
import type { DragEvent } from "react";
import { useI18n } from "../../i18n/useI18n";
import { Checkbox, Surface } from "../../kit";
import { classNames } from "../../page/classNames";
import { fileNameOf, folderOf } from "../../page/pageUtils";
import { SHARE_PATHS_TYPE } from "./shareModel";
import { isBusy, type ShareState, type ShareStore } from "./shareStore";

export interface ShareFilesProps {
  paths: readonly string[];
  state: ShareState;
  store: ShareStore;
}

/** The offered files, each with its box; a row drags the selection it belongs to. */
export function ShareFiles({ paths, state, store }: ShareFilesProps) {
  const { t } = useI18n();
  const busy = isBusy(state);
  const { selection } = state;
  const allSelected = paths.length > 0 && selection.length === paths.length;

  const onDragStart = (event: DragEvent<HTMLElement>, path: string) => {
    const dragged = store.dragFrom(path);
    if (!dragged) {
      event.preventDefault();
      return;
    }
    event.dataTransfer.effectAllowed = "copy";
    event.dataTransfer.setData(SHARE_PATHS_TYPE, JSON.stringify(dragged));
  };

  return (
    <Surface variant="inset" radius="md" className="share-files" aria-label={t("shareFiles")}>
      <div className="share-files-head">
        <strong>{t("shareFiles")}</strong>
        <span className="share-count">{t("shareSelectionCount", { selected: selection.length, total: paths.length })}</span>
        {paths.length > 1 && (
          <Checkbox className="share-select-all" checked={allSelected} onChange={() => store.toggleAll(paths)}>
            {t("shareSelectAll")}
          </Checkbox>
        )}
      </div>
      <div className="share-file-list" role="group" aria-label={t("shareFiles")}>
        {paths.map((path, index) => {
          const checked = selection.includes(path);
          return (
            <Checkbox
              key={`${index}:${path}`}
              className={classNames("share-file-row", checked && "is-checked")}
              title={path}
              checked={checked}
              disabled={busy}
              draggable={!busy}
              onDragStart={(event) => onDragStart(event, path)}
              onChange={() => store.toggle(path)}
            >
              <File size={13} className="share-file-icon" />
              <span className="share-file-text">
                <span className="share-file-name">{fileNameOf(path)}</span>
                <span className="share-file-folder">{folderOf(path)}</span>
              </span>
              <GripVertical size={14} className="share-file-grip" />
            </Checkbox>
          );
        })}
      </div>
    </Surface>
  );
}
