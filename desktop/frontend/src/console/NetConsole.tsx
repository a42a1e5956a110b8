// The network console above the status bar: every exchange that went over the network, with a
// filter and the headers of one exchange at a time.

import clsx from 'clsx';
import { ChevronDown, ChevronRight, Copy, Trash2, X } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useApp } from '../core/store';
import { copyText } from '../frame/clipboard';
import { Button, Field, IconButton } from '../frame/controls';
import { t } from '../i18n';
import { formatDuration, formatSize } from '../i18n/format';
import { statusTone } from '../response/status';
import { clockTime, draggedHeight, filterEntries } from './filter';
import { followNetLog, NetConsoleStore, type TraceEntry, type TraceHeader } from './store';
import './console.css';

/** The list follows new entries while it is scrolled to within this many pixels of its end. */
const FOLLOW_PX = 24;

function Headers({ list }: { list: readonly TraceHeader[] | null | undefined }) {
  const headers = list ?? [];
  if (headers.length === 0) return <div className="net-none">{t('Нет заголовков')}</div>;
  return (
    <div className="net-headers">
      {headers.map((h, i) => (
        <div key={i} className="net-header">
          <span className="net-header-name">{h.name}</span>: <span className="net-header-value">{h.value}</span>
        </div>
      ))}
    </div>
  );
}

function Details({ entry }: { entry: TraceEntry }) {
  const toast = useApp((s) => s.toast);
  const fail = useApp((s) => s.fail);
  const failed = !!entry.error;
  return (
    <div className="net-details">
      <div className="net-full-url">
        <span className="mono">{entry.url}</span>
        <IconButton title={t('Копировать адрес')} height={24} onClick={() => copyText(entry.url).then(() => toast(t('Скопировано')), fail)}>
          <Copy size={12} />
        </IconButton>
      </div>
      {entry.error && <div className="net-error">{entry.error}</div>}
      <div className="net-columns">
        <div>
          <div className="net-list-title">
            {t('Запрос')}
            {entry.reqSize > 0 && ` · ${t('тело')} ${formatSize(entry.reqSize)}`}
          </div>
          <Headers list={entry.reqHeaders} />
        </div>
        <div>
          <div className="net-list-title">
            {t('Ответ')}
            {' · '}
            {failed ? t('Ответа нет') : `${entry.proto} ${entry.status}`}
          </div>
          <Headers list={entry.resHeaders} />
        </div>
      </div>
    </div>
  );
}

function Row({ entry, open, onToggle }: { entry: TraceEntry; open: boolean; onToggle: () => void }) {
  const failed = !!entry.error;
  return (
    <div className={clsx('net-entry', open && 'open')}>
      <button type="button" className="net-row" aria-expanded={open} onClick={onToggle}>
        <span className="net-mark">{open ? <ChevronDown size={12} /> : <ChevronRight size={12} />}</span>
        <span className="net-time">{clockTime(entry.time)}</span>
        <span className={`net-method req-${entry.method.toLowerCase()}`}>{entry.method}</span>
        <span className={clsx('net-status', failed ? 'status-rose' : `status-${statusTone(entry.status)}`)}>{failed ? 'ERR' : entry.status}</span>
        <span className="net-url">{entry.url}</span>
        {entry.resSize >= 0 && <span className="net-size">{formatSize(entry.resSize)}</span>}
        <span className="net-ms">{formatDuration(entry.ms)}</span>
      </button>
      {open && <Details entry={entry} />}
    </div>
  );
}

export function NetConsole() {
  const open = NetConsoleStore((s) => s.open);
  useEffect(() => followNetLog(), []);
  return open ? <Panel /> : null;
}

function Panel() {
  const height = NetConsoleStore((s) => s.height);
  const entries = NetConsoleStore((s) => s.entries);
  const { setHeight, toggle, clear } = NetConsoleStore.getState();
  const [filter, setFilter] = useState('');
  const [expanded, setExpanded] = useState<number | null>(null);
  const list = useRef<HTMLDivElement>(null);
  const follow = useRef(true);
  const drag = useRef<{ y: number; height: number } | null>(null);
  const shown = filterEntries(entries, filter);

  // Kept at the end while it was there, and when the panel opens.
  useLayoutEffect(() => {
    const el = list.current;
    if (el && follow.current) el.scrollTop = el.scrollHeight;
  }, [shown.length, height]);

  return (
    <section className="net-console" style={{ height }} aria-label={t('Консоль')}>
      <div
        className="net-splitter"
        role="separator"
        aria-orientation="horizontal"
        onPointerDown={(e) => {
          drag.current = { y: e.clientY, height };
          e.currentTarget.setPointerCapture(e.pointerId);
          document.body.classList.add('resizing-rows');
        }}
        onPointerMove={(e) => {
          if (drag.current) setHeight(draggedHeight(drag.current.height, drag.current.y - e.clientY, window.innerHeight));
        }}
        onPointerUp={(e) => {
          drag.current = null;
          e.currentTarget.releasePointerCapture(e.pointerId);
          document.body.classList.remove('resizing-rows');
        }}
      />
      <div className="net-header-bar">
        <span className="net-title">{t('Консоль')}</span>
        <span className="net-explain">{t('всё, что ушло в сеть: редиректы, получение токенов, запросы из скриптов')}</span>
        <Field height={26} className="net-filter" placeholder={t('Фильтр: адрес, метод или статус')} value={filter} onChange={(e) => setFilter(e.target.value)} />
        <Button variant="ghost" height={24} icon={<Trash2 size={13} />} onClick={() => clear()}>
          {t('Очистить')}
        </Button>
        <IconButton title={t('Закрыть')} height={24} onClick={() => toggle(false)}>
          <X size={14} />
        </IconButton>
      </div>
      <div
        ref={list}
        className="net-list"
        onScroll={(e) => {
          const el = e.currentTarget;
          follow.current = el.scrollHeight - el.scrollTop - el.clientHeight <= FOLLOW_PX;
        }}
      >
        {shown.length === 0 ? (
          <div className="net-empty">{entries.length === 0 ? t('Пока пусто. Отправьте запрос — здесь появится каждый сетевой обмен.') : t('Ничего не найдено.')}</div>
        ) : (
          shown.map((entry) => (
            <Row key={entry.id} entry={entry} open={expanded === entry.id} onToggle={() => setExpanded(expanded === entry.id ? null : entry.id)} />
          ))
        )}
      </div>
    </section>
  );
}
