// The sidebar's history tab: the collection's recent sends under day headers, each opening its
// request or the version that was sent.

import { History, Trash2 } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { AppApi } from '../core/api';
import { fromStored } from '../core/request';
import { AppStore, useApp } from '../core/store';
import { copyText } from '../frame/clipboard';
import { Button, EmptyBlock } from '../frame/controls';
import { openContextMenu } from '../frame/menu';
import { RequestBadge } from '../frame/RequestBadge';
import { t } from '../i18n';
import { formatAgo, formatDateTime, formatDuration } from '../i18n/format';
import { statusTone } from '../response/status';
import { dayGroups, withoutScheme, type HistoryEntry } from './days';
import './history.css';

/** Opens the request and puts the sent version into its draft, keeping what names and places it. */
export async function openSentVersion(entry: HistoryEntry): Promise<void> {
  const s = AppStore.getState();
  const path = entry.relPath;
  if (!path) return;
  try {
    const sent = fromStored(await AppApi.historyRequest(entry.id));
    if (!(await s.openRequest(path))) return;
    s.updateDraft(path, (current) => ({
      ...sent,
      relPath: current.relPath,
      name: current.name,
      seq: current.seq,
      examples: current.examples,
      docs: current.docs,
    }));
    s.toast(t('Открыта отправленная версия запроса — сохраните, если она нужна'));
  } catch (err) {
    s.fail(err);
  }
}

function menuFor(entry: HistoryEntry) {
  const s = AppStore.getState();
  return [
    { label: t('Открыть запрос'), disabled: !entry.relPath, onClick: () => void s.openRequest(entry.relPath!) },
    { label: t('Открыть отправленную версию'), disabled: !entry.hasRequest || !entry.relPath, onClick: () => void openSentVersion(entry) },
    {
      label: t('Копировать адрес'),
      onClick: () => {
        copyText(entry.url).then(() => s.toast(t('Скопировано')), s.fail);
      },
    },
  ];
}

function Entry({ entry }: { entry: HistoryEntry }) {
  const openRequest = useApp((s) => s.openRequest);
  const tone = entry.error ? 'rose' : statusTone(entry.status);
  const open = () => {
    if (entry.relPath) void openRequest(entry.relPath);
  };
  const menu = (e: MouseEvent) => {
    e.preventDefault();
    openContextMenu(e, menuFor(entry));
  };
  const onKey = (e: KeyboardEvent<HTMLButtonElement>) => {
    if (e.key === 'ContextMenu' || (e.key === 'F10' && e.shiftKey)) {
      e.preventDefault();
      const box = e.currentTarget.getBoundingClientRect();
      openContextMenu({ clientX: box.left + 24, clientY: box.bottom }, menuFor(entry));
    } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const all = [...(e.currentTarget.closest('.history-list')?.querySelectorAll<HTMLButtonElement>('.history-entry') ?? [])];
      const at = all.indexOf(e.currentTarget);
      all[Math.max(0, Math.min(all.length - 1, at + (e.key === 'ArrowDown' ? 1 : -1)))]?.focus();
    }
  };
  return (
    <button
      type="button"
      className="history-entry"
      data-id={entry.id}
      title={`${entry.method} ${entry.url}\n${formatDateTime(entry.time)}`}
      onClick={open}
      onContextMenu={menu}
      onKeyDown={onKey}
    >
      <span className="history-line">
        <RequestBadge method={entry.method} />
        <span className="history-name">{entry.name || entry.url}</span>
        <span className={`history-status status-${tone}`}>{entry.error ? t('ошибка') : entry.status}</span>
      </span>
      <span className="history-line history-meta">
        <span className="history-address">{withoutScheme(entry.url)}</span>
        <span className="history-figure">{formatDuration(entry.durationMs)}</span>
        <span className="history-figure">{formatAgo(entry.time)}</span>
      </span>
    </button>
  );
}

export function HistoryList() {
  const rev = useApp((s) => s.historyRev);
  const path = useApp((s) => s.info?.path);
  const fail = useApp((s) => s.fail);
  const openDialog = useApp((s) => s.openDialog);
  const [entries, setEntries] = useState<HistoryEntry[] | null>(null);
  const asked = useRef(0);

  useEffect(() => {
    const ask = ++asked.current;
    AppApi.history<HistoryEntry>().then((list) => ask === asked.current && setEntries(list ?? []), fail);
  }, [rev, path, fail]);

  const clear = () =>
    openDialog({
      kind: 'confirm',
      danger: true,
      title: t('Очистить историю'),
      message: t('Удалить всю историю запросов этой коллекции?'),
      okLabel: t('Очистить'),
      ok: () => {
        AppApi.clearHistory().then(() => {
          asked.current++;
          setEntries([]);
        }, fail);
      },
    });

  const list = entries ?? [];
  return (
    <div className="history">
      <div className="history-header">
        <span className="history-title">{t('Последние запросы')}</span>
        {list.length > 0 && (
          <Button variant="ghost" height={24} icon={<Trash2 size={13} />} onClick={clear}>
            {t('Очистить')}
          </Button>
        )}
      </div>
      {entries !== null && list.length === 0 ? (
        <EmptyBlock icon={<History size={24} />} title={t('История пуста')} text={t('Здесь появятся отправленные запросы')} />
      ) : (
        <div className="history-list">
          {dayGroups(list).map((group, i) => (
            <section key={`${group.day}#${i}`} className="history-day">
              <div className="history-day-title">{group.label}</div>
              {group.entries.map((entry) => (
                <Entry key={entry.id} entry={entry} />
              ))}
            </section>
          ))}
        </div>
      )}
    </div>
  );
}
