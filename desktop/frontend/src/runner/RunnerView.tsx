// The collection runner: one folder (or the whole collection) with its options, the order of its
// requests, and every executed request as it arrives.

import clsx from 'clsx';
import { ChevronDown, ChevronRight, FileSpreadsheet, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { AppApi as api } from '../core/api';
import { useApp } from '../core/store';
import { t, tp } from '../i18n';
import { formatDuration } from '../i18n/format';
import { Button, Checkbox, Field, IconButton, Spinner } from '../frame/controls';
import { RequestBadge } from '../frame/RequestBadge';
import type { ViewProps } from '../frame/registry';
import { findNode } from '../sidebar/rows';
import { EnvironmentField, RunButton, ToolHeader } from './controls';
import { countFailed, countTests, itemFailed } from './items';
import { ItemFigures, ItemMark, ItemResults, TestTotals } from './ResultLists';
import { defaultForm, expectedItems, formOf, optionsOf, progressShare, showsIteration, type RunForm } from './run';
import { RunSlot } from './slot';
import { useRun } from './store';
import type { RunItem } from './types';
import './views.css';
import './runner.css';

const baseName = (path: string) => path.slice(path.lastIndexOf('/') + 1);

function Form({ form, setForm, disabled }: { form: RunForm; setForm: (f: RunForm) => void; disabled: boolean }) {
  const fail = useApp((s) => s.fail);
  const set = (patch: Partial<RunForm>) => setForm({ ...form, ...patch });
  const pick = () =>
    api.pickDataFile().then((path) => {
      if (path) set({ dataFile: path });
    }, fail);
  return (
    <div className="tool-form">
      <EnvironmentField value={form.env} disabled={disabled} onChange={(env) => set({ env })} />
      <label className="tool-field">
        <span className="tool-label">{t('Повторов')}</span>
        <Field
          type="number"
          min={1}
          height={28}
          value={form.dataFile ? '' : form.iterations}
          placeholder={form.dataFile ? t('по файлу') : undefined}
          disabled={disabled || !!form.dataFile}
          onChange={(e) => set({ iterations: e.target.value })}
        />
      </label>
      <label className="tool-field wide">
        <span className="tool-label">{t('Пауза между запросами, мс')}</span>
        <Field type="number" min={0} height={28} value={form.delay} disabled={disabled} onChange={(e) => set({ delay: e.target.value })} />
      </label>
      <div className="tool-field runner-data">
        <span className="tool-label">{t('Данные (CSV / JSON)')}</span>
        <div className="runner-data-row">
          <Button
            height={28}
            icon={<FileSpreadsheet size={14} />}
            disabled={disabled}
            title={form.dataFile || t('Каждая строка файла — отдельный повтор с её переменными')}
            onClick={() => void pick()}
            className="runner-data-pick"
          >
            <span className="runner-data-name">{form.dataFile ? baseName(form.dataFile) : t('Выбрать…')}</span>
          </Button>
          {form.dataFile && (
            <IconButton title={t('Убрать файл')} disabled={disabled} onClick={() => set({ dataFile: '' })}>
              <X size={14} />
            </IconButton>
          )}
        </div>
      </div>
      <div className="tool-field tool-check runner-switches">
        <Checkbox checked={form.bail} disabled={disabled} onChange={(bail) => set({ bail })} label={t('Остановить при первой ошибке')} />
        <Checkbox checked={form.persist} disabled={disabled} onChange={(persist) => set({ persist })} label={t('Сохранить переменные из скриптов')} />
      </div>
    </div>
  );
}

function ItemRow({ item, iteration, open, onToggle }: { item: RunItem; iteration: boolean; open: boolean; onToggle: () => void }) {
  return (
    <div className={clsx('run-item', itemFailed(item) && 'failed', open && 'open')}>
      <button type="button" className="run-item-row" aria-expanded={open} onClick={onToggle}>
        {open ? <ChevronDown size={13} className="run-item-fold" /> : <ChevronRight size={13} className="run-item-fold" />}
        <ItemMark item={item} />
        {iteration && <span className="run-item-iter">#{item.iteration + 1}</span>}
        <RequestBadge method={item.method} />
        <span className="run-item-name">
          <span>{item.name}</span>
          <span className="run-item-url mono">{item.url}</span>
        </span>
        <ItemFigures item={item} status="run-item-status" time="run-item-time" />
      </button>
      {open && (
        <div className="run-item-details">
          {item.error && <div className="result-error">{item.error}</div>}
          <ItemResults item={item} />
        </div>
      )}
    </div>
  );
}

function RunOrder({ list }: { list: string[] }) {
  const tree = useApp((s) => s.info?.tree);
  const openRequest = useApp((s) => s.openRequest);
  return (
    <>
      <div className="tool-heading">{t('Порядок выполнения')}</div>
      {list.length === 0 ? (
        <div className="runner-empty">{t('В этой папке нет запросов.')}</div>
      ) : (
        <ol className="runner-order">
          {list.map((path, i) => {
            const node = tree ? findNode(tree, path) : undefined;
            return (
              <li key={path}>
                <button type="button" className="runner-order-row" onClick={() => void openRequest(path)}>
                  <span className="runner-order-n">{i + 1}</span>
                  <RequestBadge type={node?.type} method={node?.method} />
                  <span className="runner-order-name">{node?.name ?? path}</span>
                  <span className="runner-order-path mono">{path}</span>
                </button>
              </li>
            );
          })}
        </ol>
      )}
      <div className="tool-hint">{t('Порядок задаётся перетаскиванием в дереве слева. Тот же прогон в CI: corvane-cli run — см. документацию.')}</div>
    </>
  );
}

export function RunnerView({ view }: ViewProps<'runner'>) {
  const folder = view.folder;
  const info = useApp((s) => s.info);
  const fail = useApp((s) => s.fail);
  const own = useRun((s) => s.folder === folder);
  const storedOpts = useRun((s) => (s.folder === folder ? s.opts : null));
  const running = useRun((s) => s.running);
  const items = useRun((s) => (s.folder === folder ? s.items : null)) ?? [];
  const summary = useRun((s) => (s.folder === folder ? s.summary : null));
  const start = useRun((s) => s.start);
  const cancel = useRun((s) => s.cancel);
  const scenarioRuns = RunSlot((s) => s.holder === 'scenario');
  const [list, setList] = useState<string[] | null>(null);
  const [form, setForm] = useState<RunForm>(() => (storedOpts ? formOf(storedOpts) : defaultForm(info?.activeEnv ?? '')));
  const [onlyFailed, setOnlyFailed] = useState(false);
  const [expanded, setExpanded] = useState<number | null>(null);

  useEffect(() => {
    let live = true;
    setList(null);
    api.runList(folder).then(
      (paths) => live && setList(paths ?? []),
      (err: unknown) => live && fail(err),
    );
    return () => {
      live = false;
    };
  }, [folder, fail]);

  const runningHere = running && own;
  const otherRun = (running && !own) || scenarioRuns;
  const name = folder === '' ? (info?.name ?? '') : ((info && findNode(info.tree, folder)?.name) ?? folder);
  const opts = storedOpts ?? optionsOf(form);
  const expected = list ? expectedItems(list.length, opts) : 0;
  const tests = countTests(items);
  const failedItems = countFailed(items);
  const iteration = showsIteration(summary, opts);
  const shownItems = items.map((item, index) => ({ item, index })).filter(({ item }) => !onlyFailed || itemFailed(item));

  return (
    <div className="tool-view runner-view">
      <ToolHeader>
        <h2 className="tool-title">
          {t('Запуск')}: {name}
        </h2>
        <div className="tool-sub">{list ? tp(list.length, '{n} запрос|{n} запроса|{n} запросов') : '…'}</div>
      </ToolHeader>
      <div className="tool-body">
        <Form form={form} setForm={setForm} disabled={running} />
        <div className="tool-actions">
          <RunButton
            runningHere={runningHere}
            again={summary !== null}
            disabled={!list || list.length === 0 || otherRun}
            busyTitle={otherRun ? t('Уже идёт другой прогон') : undefined}
            onRun={() => {
              setExpanded(null);
              void start(folder, optionsOf(form));
            }}
            onStop={cancel}
          />
          {runningHere && (
            <div className="progress" role="progressbar" aria-valuenow={Math.round(progressShare(items.length, expected) * 100)}>
              <div className="progress-fill" style={{ width: `${progressShare(items.length, expected) * 100}%` }} />
            </div>
          )}
        </div>
        {(items.length > 0 || runningHere) && (
          <div className="result-line">
            {runningHere && <Spinner />}
            <span>
              <b>{tp(items.length, '{n} запрос|{n} запроса|{n} запросов')}</b>
            </span>
            <TestTotals counts={tests} />
            {failedItems > 0 && (
              <span className="bad">
                {t('запросов с ошибками')} <b>{failedItems}</b>
              </span>
            )}
            {summary && <span className="mono">{formatDuration(summary.durationMs)}</span>}
            {summary?.stopped && <span className="stopped">{t('остановлен')}</span>}
            <span className="result-spacer" />
            <div className="segmented" role="group">
              <button type="button" className={clsx(!onlyFailed && 'on')} aria-pressed={!onlyFailed} onClick={() => setOnlyFailed(false)}>
                {t('Все')}
              </button>
              <button type="button" className={clsx(onlyFailed && 'on')} aria-pressed={onlyFailed} onClick={() => setOnlyFailed(true)}>
                {t('С ошибками')}
              </button>
            </div>
          </div>
        )}
        {items.length > 0 ? (
          <div className="run-items">
            {shownItems.map(({ item, index }) => (
              <ItemRow key={index} item={item} iteration={iteration} open={expanded === index} onToggle={() => setExpanded(expanded === index ? null : index)} />
            ))}
          </div>
        ) : (
          list && <RunOrder list={list} />
        )}
      </div>
    </div>
  );
}
