// The stream log that stands in for the response of WebSocket, SSE and streaming gRPC requests:
// the session's state, its events (always shown as text), filtering, following the end, saving
// the session as an example and downloading the log.

import clsx from 'clsx';
import { ArrowDownToLine, Download, Eraser, Save } from 'lucide-react';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { AppApi } from '../core/api';
import { exampleFromSend } from '../core/examples';
import type { RequestTab } from '../core/records';
import { AppStore, useApp } from '../core/store';
import type { StreamEventBody } from '../core/types';
import { Button, Field } from '../frame/controls';
import { t, tp } from '../i18n';
import { findMethod, type ServiceInfo } from './grpc';
import './protocols.css';
import { exampleEvents, filterEvents, logContent, logFileName, sessionExample, timeOfDay } from './streamLog';

const LONG = 160;
const FOLLOW_SLACK = 24;

function EventRow({ event }: { event: StreamEventBody }) {
  const [open, setOpen] = useState(false);
  const data = event.data ?? '';
  const long = data.includes('\n') || data.length > LONG;
  const shown = event.kind === 'close' && data === '' ? t('закрыто') : data;
  return (
    <div className={clsx('stream-event', `kind-${event.kind}`, long && 'long', open && 'open')} onClick={long ? () => setOpen(!open) : undefined}>
      <span className="stream-mark" aria-label={event.kind} />
      <span className="stream-time">{timeOfDay(event.time)}</span>
      {event.name && <span className="stream-name">{event.name}</span>}
      <span className="stream-data">
        {event.binary && <span className="stream-binary">[{t('двоичные данные, base64')}] </span>}
        {shown}
      </span>
    </div>
  );
}

function StateLine({ tab }: { tab: RequestTab }) {
  const stream = tab.stream;
  if (stream?.connecting) return <span className="stream-state connecting">{t('подключение…')}</span>;
  if (stream?.open && stream.id) return <span className="stream-state open">{t('подключено')}</span>;
  if (stream) return <span className="stream-state closed">{t('отключено')}</span>;
  return <span className="stream-state none">{t('нет соединения')}</span>;
}

export function StreamLog({ tab }: { tab: RequestTab }) {
  const patchTab = useApp((s) => s.patchTab);
  const commitExamples = useApp((s) => s.commitExamples);
  const openExample = useApp((s) => s.openExample);
  const [filter, setFilter] = useState('');
  const [following, setFollowing] = useState(true);
  const list = useRef<HTMLDivElement>(null);
  const events = useMemo(() => tab.stream?.events ?? [], [tab.stream?.events]);
  const shown = useMemo(() => filterEvents(events, filter), [events, filter]);
  const grpc = tab.draft.type === 'grpc';
  const method = grpc ? findMethod(tab.grpcServices as ServiceInfo[] | undefined, tab.draft.grpc?.method ?? '') : undefined;
  const open = !!tab.stream?.open && !!tab.stream.id;

  useLayoutEffect(() => {
    if (following && list.current) list.current.scrollTop = list.current.scrollHeight;
  }, [shown, following]);
  useEffect(() => setFollowing(true), [filter]);

  const onScroll = () => {
    const el = list.current;
    if (!el) return;
    setFollowing(el.scrollHeight - el.scrollTop - el.clientHeight <= FOLLOW_SLACK);
  };

  const fail = (err: unknown) => AppStore.getState().fail(err);
  const sendMessage = async () => {
    const s = AppStore.getState();
    try {
      await AppApi.streamSend(tab.stream!.id, tab.draft.grpc?.message || '{}', s.info?.activeEnv ?? '');
    } catch (err) {
      fail(err);
    }
  };
  const closeSend = async () => {
    try {
      await AppApi.streamCloseSend(tab.stream!.id);
    } catch (err) {
      fail(err);
    }
  };
  const saveExample = async () => {
    const kept = exampleEvents(events);
    if (kept.length === 0) {
      AppStore.getState().toast(t('В логе нет сообщений для примера'), 'error');
      return;
    }
    const example = sessionExample(t('Сессия {time}', { time: timeOfDay(events[0].time, false) }), tab.draft.type, exampleFromSend(tab.draft), kept);
    let index = 0;
    const ok = await commitExamples(tab.rel, (list) => {
      index = list.length;
      return [...list, example];
    });
    if (!ok) return;
    await openExample(tab.rel, index);
    AppStore.getState().toast(t('Сессия сохранена как пример'));
  };
  const download = async () => {
    try {
      const path = await AppApi.saveTextFile(logFileName(tab.draft.name, new Date()), logContent(tab.draft, events));
      if (path) AppStore.getState().toast(t('Лог сохранён: {path}', { path }));
    } catch (err) {
      fail(err);
    }
  };

  return (
    <div className="stream-log">
      <div className="stream-head">
        <StateLine tab={tab} />
        <span className="stream-count">{tp(events.length, '{n} событие|{n} события|{n} событий')}</span>
        {grpc && method?.clientStreaming && open && (
          <>
            <Button height={24} title={t('Отправить сообщение из вкладки «Сообщение»')} onClick={() => void sendMessage()}>
              {t('Отправить сообщение')}
            </Button>
            <Button height={24} onClick={() => void closeSend()}>
              {t('Завершить отправку')}
            </Button>
          </>
        )}
        <Field height={24} className="stream-filter" placeholder={t('Фильтр')} aria-label={t('Фильтр')} value={filter} onChange={(e) => setFilter(e.target.value)} />
        {!following && (
          <Button height={24} variant="ghost" icon={<ArrowDownToLine size={13} />} onClick={() => setFollowing(true)}>
            {t('К последним событиям')}
          </Button>
        )}
        <Button height={24} variant="ghost" icon={<Save size={13} />} disabled={events.length === 0} onClick={() => void saveExample()}>
          {t('Сохранить сессию как пример')}
        </Button>
        <Button height={24} variant="ghost" icon={<Download size={13} />} disabled={events.length === 0} onClick={() => void download()}>
          {t('Скачать лог (JSON)')}
        </Button>
        <Button
          height={24}
          variant="ghost"
          icon={<Eraser size={13} />}
          onClick={() => tab.stream && patchTab(tab.rel, { stream: { ...tab.stream, events: [] } })}
        >
          {t('Очистить лог')}
        </Button>
      </div>
      <div ref={list} className="stream-events" onScroll={onScroll}>
        {events.length === 0 ? (
          <p className="stream-empty">
            {grpc
              ? t('Нажмите «Подключить», чтобы открыть стриминговый вызов. Для client/bidi stream сообщения отправляются кнопкой в этой панели.')
              : t('Нажмите «Подключить». Входящие и исходящие сообщения появятся здесь.')}
          </p>
        ) : (
          shown.map((e, i) => <EventRow key={i} event={e} />)
        )}
      </div>
    </div>
  );
}
