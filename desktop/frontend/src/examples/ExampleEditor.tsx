// One saved example of a request, edited in place and saved on its own 600 ms after the last
// change. It registers with the example editor registry, so saving, renaming and deleting the
// request first flush or cancel it.

import clsx from 'clsx';
import { ArrowLeft, Check, Copy, LoaderCircle, Trash2, TriangleAlert, X } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { CodeEditor } from '../code/CodeEditor';
import { AppApi } from '../core/api';
import { exampleFromSend, ExampleEditorRegistry } from '../core/examples';
import type { RequestTab } from '../core/records';
import { buildAddress, parseAddress } from '../core/request';
import { AppStore, useApp } from '../core/store';
import type { Example, ExampleEvent, ExampleRequest, KV, Request } from '../core/types';
import { BodySection, BodyTools } from '../editor/sections';
import { KeyValueTable } from '../editor/KeyValueTable';
import { standardMethods } from '../editor/requestEdits';
import { Button, CountBadge, EmptyBlock, Field, IconButton, Select, TabStrip } from '../frame/controls';
import type { ViewProps } from '../frame/registry';
import { t } from '../i18n';
import { formatSize } from '../i18n/format';
import { decodedSize } from '../response/body';
import { statusTone } from '../response/status';
import { eventCounts, exampleKind, examplePreview, exampleType, isBase64, previewable } from './exampleBody';
import './examples.css';

export const SAVE_DELAY_MS = 600;
const LONG_EVENT = 160;

type SaveState = 'saved' | 'pending' | 'saving' | 'failed';

const named = (rows: readonly KV[] | undefined) => (rows ?? []).filter((r) => r.name !== '').length;

/** A splitter between the two parts; the height is a percent of the editor's body. */
function Splitter({ area, onSplit }: { area: RefObject<HTMLDivElement | null>; onSplit: (percent: number) => void }) {
  const dragging = useRef(false);
  return (
    <div
      className="example-splitter"
      role="separator"
      aria-orientation="horizontal"
      onPointerDown={(e) => {
        dragging.current = true;
        e.currentTarget.setPointerCapture(e.pointerId);
      }}
      onPointerMove={(e) => {
        const box = area.current?.getBoundingClientRect();
        if (!dragging.current || !box || box.height === 0) return;
        onSplit(Math.max(15, Math.min(80, ((e.clientY - box.top) / box.height) * 100)));
      }}
      onPointerUp={(e) => {
        dragging.current = false;
        e.currentTarget.releasePointerCapture(e.pointerId);
      }}
      onDoubleClick={() => onSplit(40)}
    />
  );
}

function RequestPart({ tab, example, session, edit }: { tab: RequestTab; example: Example; session: boolean; edit: (change: (e: Example) => Example) => void }) {
  const [section, setSection] = useState<'params' | 'headers' | 'body'>('params');
  const request = example.request;
  if (!request) {
    return (
      <div className="example-part">
        <div className="example-part-title">{t('Запрос')}</div>
        <EmptyBlock
          title={t('Запрос для этого примера не сохранён')}
          text={t('Пример создан в старой версии или импортирован без запроса.')}
          action={<Button onClick={() => edit((e) => ({ ...e, request: exampleFromSend(tab.draft) }))}>{t('Взять из текущего запроса')}</Button>}
        />
      </div>
    );
  }
  const setRequest = (change: (r: ExampleRequest) => ExampleRequest) => edit((e) => ({ ...e, request: change(e.request ?? {}) }));
  const url = request.url ?? '';
  const { params } = parseAddress(url);
  const method = (request.method || 'GET').toUpperCase();
  const methods: string[] = [...standardMethods];
  if (!methods.includes(method)) methods.push(method);
  const shownSection = session && section === 'body' ? 'params' : section;
  // The body editor of a request, on a request made of the example's body.
  const bodyTab: RequestTab = { ...tab, draft: { relPath: tab.rel, name: tab.draft.name, body: request.body } };
  const editBody = (change: (d: Request) => Request) => setRequest((r) => ({ ...r, body: change({ relPath: tab.rel, name: '', body: r.body }).body }));
  const tabs = [
    { id: 'params', label: t('Параметры'), badge: <CountBadge count={params.length} /> },
    { id: 'headers', label: t('Заголовки'), badge: <CountBadge count={named(request.headers)} /> },
  ];
  if (!session) tabs.push({ id: 'body', label: t('Тело'), badge: <CountBadge count={0} /> });
  return (
    <div className="example-part">
      <div className="example-address">
        {!session && (
          <Select className={`method-select req-${method.toLowerCase()}`} aria-label={t('HTTP-метод')} value={method} onChange={(e) => setRequest((r) => ({ ...r, method: e.target.value }))}>
            {methods.map((m) => (
              <option key={m} value={m}>
                {m}
              </option>
            ))}
          </Select>
        )}
        <Field className="mono" aria-label={t('Адрес запроса')} placeholder={t('Адрес запроса')} value={url} onChange={(e) => setRequest((r) => ({ ...r, url: e.target.value }))} />
      </div>
      <TabStrip
        className="example-tabs"
        tabs={tabs}
        value={shownSection}
        onChange={(id) => setSection(id as typeof section)}
        right={shownSection === 'body' ? <BodyTools tab={bodyTab} edit={editBody} /> : undefined}
      />
      <div className="example-section">
        {shownSection === 'params' && (
          <KeyValueTable rows={params} onChange={(rows) => setRequest((r) => ({ ...r, url: buildAddress(parseAddress(r.url ?? '').base, rows) }))} />
        )}
        {shownSection === 'headers' && <KeyValueTable rows={request.headers ?? []} headerHints onChange={(headers) => setRequest((r) => ({ ...r, headers }))} />}
        {shownSection === 'body' && <BodySection tab={bodyTab} edit={editBody} />}
      </div>
    </div>
  );
}

function Preview({ example }: { example: Example }) {
  const preview = examplePreview(example);
  switch (preview.kind) {
    case 'empty':
      return <div className="example-note">{t('Пустое тело')}</div>;
    case 'image':
      return (
        <div className="example-image checkered">
          <img src={preview.address} alt="" />
        </div>
      );
    case 'pdf':
      return (
        <object className="response-frame" type="application/pdf" data={preview.address}>
          <div className="example-note">{t('Встроенный просмотр PDF здесь недоступен — сохраните файл кнопкой «Сохранить» и откройте его.')}</div>
        </object>
      );
    case 'html':
      // Nothing in the document may run, submit or navigate.
      return <iframe className="response-frame" sandbox="" srcDoc={preview.body} title={t('Просмотр')} referrerPolicy="no-referrer" />;
    case 'binary':
      return (
        <div className="example-note">
          {t('Бинарный ответ')} · {preview.type || t('тип не указан')} · {formatSize(decodedSize(example.body ?? ''))}
        </div>
      );
    default:
      return <CodeEditor value={preview.text} lang={preview.lang} readOnly wrap={preview.lang !== 'json'} variableHints={false} label={t('Тело')} />;
  }
}

function ResponsePart({ example, edit }: { example: Example; edit: (change: (e: Example) => Example) => void }) {
  const [section, setSection] = useState<'body' | 'headers'>('body');
  const [editing, setEditing] = useState(false);
  const toast = useApp((s) => s.toast);
  const body = example.body ?? '';
  const type = exampleType(example.headers);
  const kind = exampleKind(type, body);
  const binary = isBase64(example);
  const canPreview = previewable(example);
  const editMode = !binary && (editing || !canPreview);
  const format = async () => {
    try {
      const formatted = await AppApi.formatJSON(body);
      if (formatted !== body) edit((e) => ({ ...e, body: formatted }));
    } catch {
      toast(t('Тело не является корректным JSON'), 'error');
    }
  };
  let tools: ReactNode;
  if (section === 'body') {
    tools = (
      <div className="example-body-bar">
        <span className="example-type mono">
          {type || t('Content-Type не задан')}
          {binary && ` · ${formatSize(decodedSize(body))}`}
        </span>
        {!binary && canPreview && (
          <span className="body-modes">
            <button type="button" className={clsx('body-mode', !editMode && 'active')} onClick={() => setEditing(false)}>
              {t('Просмотр')}
            </button>
            <button type="button" className={clsx('body-mode', editMode && 'active')} onClick={() => setEditing(true)}>
              {t('Изменить')}
            </button>
          </span>
        )}
        {editMode && kind === 'json' && (
          <Button variant="ghost" height={24} onClick={() => void format()}>
            {t('Форматировать')}
          </Button>
        )}
      </div>
    );
  }
  return (
    <div className="example-part example-response">
      <TabStrip
        className="example-tabs"
        tabs={[
          { id: 'body', label: t('Тело') },
          { id: 'headers', label: t('Заголовки'), badge: <CountBadge count={named(example.headers)} /> },
        ]}
        value={section}
        onChange={(id) => setSection(id as typeof section)}
        right={tools}
      />
      <div className="example-section">
        {section === 'headers' ? (
          <KeyValueTable rows={example.headers ?? []} headerHints onChange={(headers) => edit((e) => ({ ...e, headers }))} />
        ) : editMode ? (
          <CodeEditor value={body} lang={kind} placeholder='{ "id": 1 }' onChange={(text) => edit((e) => ({ ...e, body: text }))} label={t('Тело')} />
        ) : (
          <Preview example={example} />
        )}
      </div>
    </div>
  );
}

function EventRow({ event, onDelete }: { event: ExampleEvent; onDelete: () => void }) {
  const [open, setOpen] = useState(false);
  const data = event.data ?? '';
  const long = data.includes('\n') || data.length > LONG_EVENT;
  const shown = event.kind === 'close' && data === '' ? t('закрыто') : data;
  return (
    <div className={clsx('stream-event', 'example-event', `kind-${event.kind}`, long && 'long', open && 'open')} onClick={long ? () => setOpen(!open) : undefined}>
      <span className="stream-mark" aria-label={event.kind} />
      <span className="stream-time">+{((event.at ?? 0) / 1000).toFixed(2)}s</span>
      {event.name && <span className="stream-name">{event.name}</span>}
      <span className="stream-data">
        {event.binary && <span className="stream-binary">[{t('двоичные данные, base64')}] </span>}
        {shown}
      </span>
      <IconButton
        title={t('Удалить сообщение')}
        height={24}
        className="example-event-delete"
        onClick={(e) => {
          e.stopPropagation();
          onDelete();
        }}
      >
        <X size={12} />
      </IconButton>
    </div>
  );
}

function SessionPart({ example, edit }: { example: Example; edit: (change: (e: Example) => Example) => void }) {
  const events = example.events ?? [];
  const { sent, got } = eventCounts(events);
  return (
    <div className="example-part example-session">
      <div className="example-part-title">
        {t('Сессия')}
        <span className="example-session-counts">{t('отправлено {sent}, получено {got}', { sent, got })}</span>
      </div>
      <div className="example-events">
        {events.map((event, i) => (
          <EventRow key={i} event={event} onDelete={() => edit((e) => ({ ...e, events: (e.events ?? []).filter((_, j) => j !== i) }))} />
        ))}
      </div>
    </div>
  );
}

function SaveMark({ state }: { state: SaveState }) {
  if (state === 'saved') {
    return (
      <span className="example-save saved">
        <Check size={13} /> {t('Сохранено')}
      </span>
    );
  }
  if (state === 'failed') {
    return (
      <span className="example-save failed">
        <TriangleAlert size={13} /> {t('Не сохранено')}
      </span>
    );
  }
  return (
    <span className="example-save">
      <LoaderCircle className="spinner" size={13} /> {t('Сохранение…')}
    </span>
  );
}

function Editor({ tab, index, initial }: { tab: RequestTab; index: number; initial: Example }) {
  const rel = tab.rel;
  const setView = useApp((s) => s.setView);
  const openDialog = useApp((s) => s.openDialog);
  const [example, setExample] = useState(initial);
  const [saveState, setSaveState] = useState<SaveState>('saved');
  const session = !!initial.events;
  const [split, setSplit] = useState(session ? 22 : 40);
  const area = useRef<HTMLDivElement>(null);
  const latest = useRef(initial);
  const changed = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const running = useRef<Promise<void> | null>(null);

  const save = useCallback(async (): Promise<void> => {
    clearTimeout(timer.current);
    // One save at a time; edits made while it runs are saved by the next one.
    while (running.current) await running.current;
    if (!changed.current) return;
    changed.current = false;
    setSaveState('saving');
    const edited = latest.current;
    const run = (async () => {
      const ok = await AppStore.getState().commitExamples(rel, (list) => list.map((e, i) => (i === index ? edited : e)), { fromEditor: true });
      if (!ok) changed.current = true;
      setSaveState(changed.current ? (ok ? 'pending' : 'failed') : 'saved');
    })();
    running.current = run;
    try {
      await run;
    } finally {
      running.current = null;
    }
  }, [rel, index]);

  const edit = (change: (e: Example) => Example) => {
    latest.current = change(latest.current);
    setExample(latest.current);
    changed.current = true;
    setSaveState('pending');
    clearTimeout(timer.current);
    timer.current = setTimeout(() => void save(), SAVE_DELAY_MS);
  };

  useEffect(() => {
    const cancel = () => {
      clearTimeout(timer.current);
      changed.current = false;
    };
    const off = ExampleEditorRegistry.register(rel, { flush: save, cancel });
    return () => {
      off();
      // Leaving the view saves what is pending.
      void save();
    };
  }, [rel, save]);

  const duplicate = async () => {
    let at = 0;
    const copy = { ...latest.current, name: t('{name} (копия)', { name: latest.current.name }) };
    const ok = await AppStore.getState().commitExamples(rel, (list) => {
      at = list.length;
      return [...list, copy];
    });
    if (ok) await AppStore.getState().openExample(rel, at);
  };

  const remove = () =>
    openDialog({
      kind: 'confirm',
      danger: true,
      title: t('Удалить пример'),
      message: t('Удалить пример «{name}»?', { name: latest.current.name }),
      ok: () => {
        clearTimeout(timer.current);
        changed.current = false;
        setView(null);
        void AppStore.getState().commitExamples(rel, (list) => list.filter((_, i) => i !== index));
      },
    });

  const status = example.status;
  return (
    <div className="example-editor" data-view-kind="example">
      <div className="example-header">
        <button type="button" className="example-back" title={t('Вернуться к запросу (Esc)')} onClick={() => setView(null)}>
          <ArrowLeft size={15} />
          <span>{tab.draft.name}</span>
        </button>
        <Field
          className="example-name"
          aria-label={t('Название примера')}
          placeholder={t('Название примера')}
          value={example.name}
          onChange={(e) => {
            const name = e.target.value;
            edit((x) => ({ ...x, name }));
          }}
        />
        <label className="example-status">
          <span>{t('Код ответа')}</span>
          <Field
            type="number"
            className={`mono status-${statusTone(status)}`}
            value={String(status)}
            onChange={(e) => {
              const n = Number.parseInt(e.target.value, 10);
              edit((x) => ({ ...x, status: Number.isNaN(n) ? 0 : n }));
            }}
          />
        </label>
        <span className="example-header-spacer" />
        <SaveMark state={saveState} />
        <IconButton title={t('Дублировать пример')} onClick={() => void duplicate()}>
          <Copy size={15} />
        </IconButton>
        <IconButton title={t('Удалить пример')} onClick={remove}>
          <Trash2 size={15} />
        </IconButton>
      </div>
      <div ref={area} className="example-body">
        <div className="example-top" style={{ height: `${split}%` }}>
          <RequestPart tab={tab} example={example} session={session} edit={edit} />
        </div>
        <Splitter area={area} onSplit={setSplit} />
        <div className="example-bottom">{session ? <SessionPart example={example} edit={edit} /> : <ResponsePart example={example} edit={edit} />}</div>
      </div>
    </div>
  );
}

export function ExampleEditor({ view }: ViewProps<'example'>) {
  const tab = useApp((s) => s.tabs.find((x) => x.rel === view.rel));
  const setView = useApp((s) => s.setView);
  // The example as it was when the view opened; later saves come from this editor.
  const [initial] = useState(() => tab?.draft.examples?.[view.index]);
  if (!tab || !initial) {
    return (
      <div className="example-editor" data-view-kind="example">
        <EmptyBlock
          title={t('Пример не найден')}
          text={t('Возможно, его удалили или переименовали.')}
          action={<Button onClick={() => setView(null)}>{t('К запросу')}</Button>}
        />
      </div>
    );
  }
  return <Editor tab={tab} index={view.index} initial={initial} />;
}
