// The load test of one saved request: the form, the live statistics and the charts.

import clsx from 'clsx';
import { TriangleAlert } from 'lucide-react';
import { useState } from 'react';
import { useApp } from '../core/store';
import { t } from '../i18n';
import { formatDuration, formatSize } from '../i18n/format';
import { Checkbox, Field, Select, Spinner } from '../frame/controls';
import { EnvironmentField, RunButton, ToolHeader } from '../runner/controls';
import { RequestBadge } from '../frame/RequestBadge';
import type { ViewProps } from '../frame/registry';
import { findNode } from '../sidebar/rows';
import { LoadChart } from './Chart';
import { clampField, defaultOptions, formatLatency, formatShare } from './format';
import { useLoad } from './store';
import type { CountRow, LoadOptions, Stats } from './types';
import '../runner/views.css';
import './load.css';

function NumberInput({
  label,
  title,
  value,
  placeholder,
  disabled,
  onValue,
}: {
  label: string;
  title?: string;
  value: number | '';
  placeholder?: string;
  disabled: boolean;
  onValue: (text: string) => void;
}) {
  return (
    <label className="tool-field" title={title}>
      <span className="tool-label">{label}</span>
      <Field type="number" height={28} value={value} placeholder={placeholder} disabled={disabled} onChange={(e) => onValue(e.target.value)} />
    </label>
  );
}

function Form({ form, setForm, disabled }: { form: LoadOptions; setForm: (f: LoadOptions) => void; disabled: boolean }) {
  const set = (patch: Partial<LoadOptions>) => setForm({ ...form, ...patch });
  return (
    <div className="tool-form">
      <EnvironmentField value={form.env} disabled={disabled} onChange={(env) => set({ env })} />
      <NumberInput label={t('Потоков')} value={form.workers} disabled={disabled} onValue={(v) => set({ workers: clampField('workers', v) })} />
      <label className="tool-field wide">
        <span className="tool-label">{t('Режим')}</span>
        <Select height={28} value={form.mode} disabled={disabled} onChange={(e) => set({ mode: e.target.value as LoadOptions['mode'] })}>
          <option value="count">{t('Количество запросов')}</option>
          <option value="duration">{t('Длительность')}</option>
        </Select>
      </label>
      {form.mode === 'count' ? (
        <NumberInput label={t('Запросов')} value={form.count} disabled={disabled} onValue={(v) => set({ count: clampField('count', v) })} />
      ) : (
        <NumberInput label={t('Секунд')} value={form.durationSec} disabled={disabled} onValue={(v) => set({ durationSec: clampField('durationSec', v) })} />
      )}
      <NumberInput
        label={t('Разгон, с')}
        title={t('За сколько секунд запустить все потоки')}
        value={form.rampSec}
        disabled={disabled}
        onValue={(v) => set({ rampSec: clampField('rampSec', v) })}
      />
      <NumberInput
        label={t('Лимит, запросов/с')}
        value={form.rate === 0 ? '' : form.rate}
        placeholder={t('без лимита')}
        disabled={disabled}
        onValue={(v) => set({ rate: clampField('rate', v) })}
      />
      <div className="tool-field tool-check">
        <Checkbox checked={form.scripts} disabled={disabled} onChange={(scripts) => set({ scripts })} label={t('Выполнять скрипты')} hint={t('Упавшие тесты считаются ошибками')} />
      </div>
    </div>
  );
}

function StatusLine({ stats, running }: { stats: Stats | null; running: boolean }) {
  const progress = Math.min(1, Math.max(0, stats?.progress ?? 0));
  return (
    <div className="load-status">
      {running && (
        <>
          <div className="progress" role="progressbar" aria-valuenow={Math.round(progress * 100)} aria-valuemin={0} aria-valuemax={100}>
            <div className="progress-fill" style={{ width: `${progress * 100}%` }} />
          </div>
          <Spinner />
        </>
      )}
      {stats && <span className="mono">{formatDuration(stats.elapsedMs)}</span>}
      {running && stats && (
        <span>
          {t('потоков')} <b>{stats.workers}</b>
        </span>
      )}
      {stats && (
        <span>
          {t('получено')} <b>{formatSize(stats.bytes)}</b>
        </span>
      )}
      {stats?.done && <span className={clsx('load-state', stats.stopped && 'stopped')}>{stats.stopped ? t('остановлен') : t('завершён')}</span>}
    </div>
  );
}

function Card({ title, value, hint, bad }: { title: string; value: string; hint?: string; bad?: boolean }) {
  return (
    <div className={clsx('load-card', bad && 'bad')}>
      <div className="load-card-title">{title}</div>
      <div className="load-card-value">{value}</div>
      {hint && <div className="load-card-hint">{hint}</div>}
    </div>
  );
}

function CountList({ title, rows, total, label, empty }: { title: string; rows: CountRow[]; total: number; label: (row: CountRow) => string; empty: string }) {
  return (
    <div className="load-list">
      <div className="tool-heading">{title}</div>
      {rows.length === 0 ? (
        <div className="load-list-empty">{empty}</div>
      ) : (
        rows.map((row, i) => (
          <div key={i} className="load-count-row">
            <span className="load-count-label mono" title={label(row)}>
              {label(row)}
            </span>
            <span className="load-count-n">{row.count}</span>
            <span className="load-count-share">{formatShare(row.count, total)}</span>
            <span className="load-bar">
              <span style={{ width: `${total > 0 ? Math.min(100, (row.count * 100) / total) : 0}%` }} />
            </span>
          </div>
        ))
      )}
    </div>
  );
}

function StatsPanel({ stats, running }: { stats: Stats | null; running: boolean }) {
  const series = stats?.series ?? [];
  const latency = stats?.latency;
  return (
    <div className="load-stats">
      <StatusLine stats={stats} running={running} />
      {stats && (
        <>
          <div className="load-cards">
            <Card title={t('Запросов')} value={String(stats.total)} />
            <Card title="RPS" value={stats.rps.toFixed(1)} hint={t('в среднем за тест')} />
            <Card title={t('Ошибки')} value={formatShare(stats.failed, stats.total)} hint={String(stats.failed)} bad={stats.failed > 0} />
            <Card title="p95" value={formatLatency(latency?.p95 ?? 0)} hint={t('95% запросов быстрее')} />
          </div>
          <div className="load-charts">
            <LoadChart title={t('Запросов в секунду')} series={series} kind="rps" />
            <LoadChart title={t('p95 задержки, мс')} series={series} kind="p95" />
          </div>
          <div className="load-lists">
            <div className="load-list">
              <div className="tool-heading">{t('Задержка')}</div>
              <table className="load-latency">
                <tbody>
                  {(
                    [
                      ['min', latency?.min],
                      [t('среднее'), latency?.avg],
                      ['p50', latency?.p50],
                      ['p90', latency?.p90],
                      ['p95', latency?.p95],
                      ['p99', latency?.p99],
                      ['max', latency?.max],
                    ] as const
                  ).map(([name, ms]) => (
                    <tr key={name}>
                      <td>{name}</td>
                      <td className="mono">{formatLatency(ms ?? 0)}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
            <CountList title={t('Коды ответа')} rows={stats.statuses ?? []} total={stats.total} label={(r) => String(r.code ?? '')} empty="—" />
            <CountList title={t('Частые ошибки')} rows={stats.errors ?? []} total={stats.total} label={(r) => r.message ?? ''} empty={t('Нет ошибок')} />
          </div>
        </>
      )}
    </div>
  );
}

export function LoadTestView({ view }: ViewProps<'load'>) {
  const rel = view.rel;
  const node = useApp((s) => (s.info ? findNode(s.info.tree, rel) : undefined));
  const tab = useApp((s) => s.tabs.find((x) => x.rel === rel));
  const activeEnv = useApp((s) => s.info?.activeEnv ?? '');
  const own = useLoad((s) => s.rel === rel);
  const storedOpts = useLoad((s) => (s.rel === rel ? s.opts : null));
  const running = useLoad((s) => s.running);
  const stats = useLoad((s) => (s.rel === rel ? s.stats : null));
  const start = useLoad((s) => s.start);
  const cancel = useLoad((s) => s.cancel);
  const [form, setForm] = useState<LoadOptions>(() => storedOpts ?? defaultOptions(activeEnv));

  const runningHere = running && own;
  const name = tab?.draft.name ?? node?.name ?? rel;
  const type = tab?.draft.type ?? node?.type;
  const method = tab?.draft.method ?? node?.method;
  const shown = stats !== null || runningHere;

  return (
    <div className="tool-view load-view">
      <ToolHeader>
        <h2 className="tool-title">
          {t('Нагрузочный тест')}: {name}
        </h2>
        <div className="tool-sub">
          <RequestBadge type={type} method={method} />
          <span className="mono">{tab?.draft.url || rel}</span>
        </div>
      </ToolHeader>
      <div className="tool-body">
        <Form form={form} setForm={setForm} disabled={running} />
        <div className="tool-actions">
          <RunButton
            runningHere={runningHere}
            again={stats !== null}
            disabled={running}
            busyTitle={running ? t('Уже идёт другой нагрузочный тест') : undefined}
            onRun={() => void start(rel, form)}
            onStop={cancel}
          />
          <span className="load-warning">
            <TriangleAlert size={14} />
            {t('Нагружайте только свои серверы или те, на тест которых у вас есть разрешение')}
          </span>
        </div>
        {shown ? (
          <StatsPanel stats={stats} running={runningHere} />
        ) : (
          <div className="tool-hints">
            <p>
              {t(
                'Запрос отправляется параллельно из нескольких потоков — так же, как кнопкой «Отправить», но без истории. Переменные подставляются заново для каждого запроса, поэтому {{$guid}} и {{$timestamp}} каждый раз новые.',
              )}
            </p>
            <p>{t('Ошибкой считается сетевая ошибка, статус 400 и выше или упавший тест. Тот же тест в CI: corvane-cli load — см. документацию.')}</p>
          </div>
        )}
      </div>
    </div>
  );
}
