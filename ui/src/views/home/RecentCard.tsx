import { Clock3, ScanLine } from "lucide-react";
import type { DragEvent } from "react";
import type { HistoryEntry } from "../../bridge/types";
import { historyStore } from "../../history/historyStore";
import { useI18n } from "../../i18n/useI18n";
import { Badge, Button, EmptyState, SearchField, Surface } from "../../kit";
import { RecentItem } from "./RecentItem";
import { recentShown } from "./recentList";

const ignore = () => undefined;

export interface RecentCardProps {
  entries: HistoryEntry[];
  search: string;
  onSearch: (text: string) => void;
  onSend: (paths: string[]) => void;
  onDragStart: (path: string) => void;
  onDragEnd: (event: DragEvent) => void;
}

export function RecentCard({ entries, search, onSearch, onSend, onDragStart, onDragEnd }: RecentCardProps) {
  const { t } = useI18n();
  const { searchable, query, shown, count } = recentShown(entries, search);

  return (
    <Surface radius="xl" className="home-card home-card-recent">
      <div className="home-card-head">
        <Clock3 size={18} color="#cf7c4f" aria-hidden="true" />
        <h2>{t("recent")}</h2>
        <Badge tone="accent" className="home-card-count">
          {entries.length === 0 ? t("nothingYet") : t("itemCount", { count })}
        </Badge>
        {entries.length > 0 && (
          <Button variant="quiet" size="xs" className="home-card-clear" onClick={() => historyStore.clear().catch(ignore)}>
            {t("clearHistory")}
          </Button>
        )}
      </div>
      {searchable && (
        <SearchField
          className="home-recent-search"
          value={search}
          onChange={onSearch}
          placeholder={t("searchHistory")}
          clearLabel={t("clearHistory")}
        />
      )}
      {entries.length === 0 ? (
        <EmptyState className="home-empty" glyph={<ScanLine size={19} />}>
          {t("recentEmpty")}
        </EmptyState>
      ) : shown.length === 0 ? (
        <EmptyState className="home-empty">{t("historyNoMatches", { query })}</EmptyState>
      ) : (
        <div className="home-recent-list">
          {shown.map((entry) => (
            <RecentItem key={entry.path} entry={entry} onSend={onSend} onDragStart={onDragStart} onDragEnd={onDragEnd} />
          ))}
        </div>
      )}
    </Surface>
  );
}
