// One scenario: its name and options, its steps with their editors, and the run with each step's
// result shown live.

import clsx from 'clsx';
import {
  ArrowDown,
  ArrowUp,
  ChevronDown,
  ChevronRight,
  Copy,
  Eye,
  EyeOff,
  Hourglass,
  Save,
  Trash2,
} from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type DragEvent } from 'react';
import { AppApi as api } from '../core/api';
import { pathQueue } from '../core/pathQueue';
import { AppStore, useApp } from '../core/store';
import { t } from '../i18n';
import { formatDuration } from '../i18n/format';
import { Button, Checkbox, IconButton, Select, Spinner } from '../frame/controls';
import { RequestBadge } from '../frame/RequestBadge';
import type { ViewProps } from '../frame/registry';
import { findNode } from '../sidebar/rows';
import { countTests, itemFailed } from '../runner/items';
import { EnvironmentField, RunButton, ToolHeader } from '../runner/controls';
import { ItemFigures, ItemMark, ItemResults, TestTotals } from '../runner/ResultLists';
import { RunSlot } from '../runner/slot';
import type { RunItem } from '../runner/types';
import {
  droppedRequests,
  duplicateStep,
  moveStep,
  offeredRequests,
  pauseStep,
  removeStep,
  requestStep,
  resultsByStep,
  runningStep,
  runsRequest,
  shortValue,
  stepSummary,
  type Offered,
} from './steps';
import { ScenarioRunStore, useScenarioRun } from './store';
import { PauseEditor, StepEditor } from './StepEditor';
import type { Scenario, Step } from './types';
import '../runner/views.css';
import './scenarios.css';

const withSteps = (scenario: Scenario): Scenario => ({ ...scenario, steps: scenario.steps ?? [] });

/** Reads and writes of one scenario file wait for each other (an edit saved on leaving included). */
const queued = <T,>(rel: string, work: () => Promise<T>) => pathQueue(`scenario:${rel}`, work);

function StepResult({ item, open, onToggle }: { item: RunItem; open: boolean; onToggle: () => void }) {
  const vars = Object.entries(item.vars ?? {});
  return (
    <div className="step-result">
      <button type="button" className="step-result-row" title={t('Результат шага')} aria-expanded={open} onClick={onToggle}>
        <ItemMark item={item} size={14} />
        <ItemFigures item={item} status="step-result-status" time="step-result-time" />
      </button>
      {open && (
        <div className="step-result-details">
          {item.error && <div className="result-error">{item.error}</div>}
          <div className="step-result-address mono">
            <RequestBadge method={item.method} /> {item.url}
          </div>
          {vars.length > 0 && (
            <div className="step-vars">
              {vars.map(([name, value]) => (
                <div key={name} className="mono">
                  <span className="step-var-name">{name}</span> = <span className="step-var-value">{shortValue(String(value))}</span>
                </div>
              ))}
            </div>
          )}
          <ItemResults item={item} />
        </div>
      )}
    </div>
  );
}

/** Switches a step on or off; an enabled step carries no `disabled` at all. */
function toggled(step: Step): Step {
  const { disabled, ...rest } = step;
  return disabled ? rest : { ...rest, disabled: true };
}

interface CardProps {
  step: Step;
  index: number;
  count: number;
  offered: readonly Offered[];
  expanded: boolean;
  result: RunItem | undefined;
  resultOpen: boolean;
  executing: boolean;
  onToggle: () => void;
  onToggleResult: () => void;
  onChange: (step: Step) => void;
  onMove: (by: -1 | 1) => void;
  onDuplicate: () => void;
  onRemove: () => void;
}

function StepCard(p: CardProps) {
  const { step, index, count, result } = p;
  const node = step.request ? p.offered.find((r) => r.relPath === step.request) : undefined;
  const tree = useApp((s) => s.info?.tree);
  const missing = !!step.request && !node && (!tree || findNode(tree, step.request)?.kind !== 'request');
  const label = step.name || node?.name || step.request;
  const summary = stepSummary(step);
  return (
    <div
      className={clsx('step-card', step.disabled && 'disabled', result && (itemFailed(result) ? 'failed' : 'passed'), p.expanded && 'expanded')}
      data-step={index + 1}
    >
      <div className="step-head">
        <IconButton title={label || t('Пауза')} height={24} aria-expanded={p.expanded} onClick={p.onToggle}>
          {p.expanded ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
        </IconButton>
        <span className="step-n">{index + 1}</span>
        {step.request ? (
          <>
            {missing ? <span className="req-badge">?</span> : <RequestBadge type={node?.type} method={node?.method} />}
            <button type="button" className="step-label" onClick={p.onToggle}>
              {label}
            </button>
            {missing && <span className="step-missing">{t('запрос не найден')}</span>}
          </>
        ) : (
          <button type="button" className="step-label step-pause" onClick={p.onToggle}>
            <Hourglass size={13} />
            {t('Пауза {ms} мс', { ms: step.delay ?? 0 })}
          </button>
        )}
        {p.executing && <Spinner size={13} />}
        {summary && <span className="step-summary">{summary}</span>}
        <span className="step-tools">
          <IconButton title={t('Выше')} height={24} disabled={index === 0} onClick={() => p.onMove(-1)}>
            <ArrowUp size={14} />
          </IconButton>
          <IconButton title={t('Ниже')} height={24} disabled={index === count - 1} onClick={() => p.onMove(1)}>
            <ArrowDown size={14} />
          </IconButton>
          <IconButton
            title={step.disabled ? t('Включить шаг') : t('Пропускать шаг')}
            height={24}
            onClick={() => p.onChange(toggled(step))}
          >
            {step.disabled ? <EyeOff size={14} /> : <Eye size={14} />}
          </IconButton>
          <IconButton title={t('Дублировать')} height={24} onClick={p.onDuplicate}>
            <Copy size={14} />
          </IconButton>
          <IconButton title={t('Удалить шаг')} height={24} onClick={p.onRemove}>
            <Trash2 size={14} />
          </IconButton>
        </span>
      </div>
      {result && <StepResult item={result} open={p.resultOpen} onToggle={p.onToggleResult} />}
      {p.expanded &&
        (step.request ? (
          <StepEditor step={step} offered={p.offered} onChange={p.onChange} />
        ) : (
          <PauseEditor step={step} onChange={p.onChange} />
        ))}
    </div>
  );
}

export function ScenarioEditor({ view }: ViewProps<'scenario'>) {
  const rel = view.rel;
  const info = useApp((s) => s.info);
  const setView = useApp((s) => s.setView);
  const fail = useApp((s) => s.fail);
  const runRel = useScenarioRun((s) => s.rel);
  const running = useScenarioRun((s) => s.running);
  const items = useScenarioRun((s) => (s.rel === rel ? s.items : null));
  const summary = useScenarioRun((s) => (s.rel === rel ? s.summary : null));
  const start = useScenarioRun((s) => s.start);
  const bump = useScenarioRun((s) => s.bump);
  const collectionRuns = RunSlot((s) => s.holder === 'collection');
  const [scenario, setScenario] = useState<Scenario | null>(null);
  const [base, setBase] = useState('');
  const [expanded, setExpanded] = useState<number | null>(null);
  const [resultOpen, setResultOpen] = useState<number | null>(null);
  const [env, setEnv] = useState(info?.activeEnv ?? '');
  const [persist, setPersist] = useState(false);
  const [dragOver, setDragOver] = useState(false);
  const [picker, setPicker] = useState('');
  const offered = useMemo(() => (info ? offeredRequests(info.tree) : []), [info]);

  // What leaving the view needs to know, read when it unmounts.
  const latest = useRef({ scenario, base, deleted: false });
  latest.current = { ...latest.current, scenario, base };

  useEffect(() => {
    let live = true;
    queued(rel, () => api.getScenario<Scenario>(rel)).then(
      (loaded) => {
        if (!live) return;
        const s = withSteps(loaded);
        setScenario(s);
        setBase(JSON.stringify(s));
      },
      (err: unknown) => live && fail(err),
    );
    return () => {
      live = false;
    };
  }, [rel, fail]);

  // Leaving with unsaved edits saves them, unless the collection itself went away.
  useEffect(() => {
    const collection = AppStore.getState().info?.path;
    return () => {
      const { scenario: edited, base: copy, deleted } = latest.current;
      if (!edited || deleted || JSON.stringify(edited) === copy) return;
      if (AppStore.getState().info?.path !== collection) return;
      queued(rel, () => api.saveScenario<Scenario>(edited)).then(
        () => ScenarioRunStore.getState().bump(),
        (err: unknown) => AppStore.getState().fail(err),
      );
    };
  }, [rel]);

  const runningHere = running && runRel === rel;
  const results = useMemo(() => (scenario ? resultsByStep(scenario.steps, items ?? []) : []), [scenario, items]);

  if (!scenario) {
    return (
      <div className="tool-view scenario-view">
        <div className="tool-body scenario-loading">{t('Загрузка…')}</div>
      </div>
    );
  }

  const dirty = JSON.stringify(scenario) !== base;
  const steps = scenario.steps;
  const edit = (next: Partial<Scenario>) => setScenario({ ...scenario, ...next });
  const apply = ({ steps: next, expanded: open }: { steps: Step[]; expanded: number | null }) => {
    setScenario({ ...scenario, steps: next });
    setExpanded(open);
    setResultOpen(null);
  };
  const addSteps = (added: Step[], open?: number) => {
    setScenario({ ...scenario, steps: [...steps, ...added] });
    if (open !== undefined) setExpanded(open);
  };

  async function save(): Promise<boolean> {
    const sent = scenario!;
    try {
      const stored = withSteps(await queued(rel, () => api.saveScenario<Scenario>(sent)));
      const text = JSON.stringify(stored);
      // Edits typed while the save ran stay and keep the editor dirty.
      setScenario((now) => (now === sent ? stored : now));
      setBase(text);
      // Leaving right away (a new path) must not write the same edits again.
      if (latest.current.scenario === sent) latest.current.scenario = stored;
      latest.current.base = text;
      bump();
      if (stored.relPath && stored.relPath !== rel) setView({ kind: 'scenario', rel: stored.relPath });
      return true;
    } catch (err) {
      fail(err);
      return false;
    }
  }

  function confirmDelete() {
    AppStore.getState().openDialog({
      kind: 'confirm',
      title: t('Удалить сценарий'),
      message: t('Сценарий «{name}» будет удалён. Сами запросы останутся.', { name: scenario!.name }),
      danger: true,
      okLabel: t('Удалить'),
      ok: () =>
        void api.deleteScenario(rel).then(
          () => {
            latest.current.deleted = true;
            bump();
            setView(null);
            AppStore.getState().toast(t('Сценарий удалён'));
          },
          (err: unknown) => fail(err),
        ),
    });
  }

  async function run() {
    if (dirty && !(await save())) return;
    await start(rel, env, persist);
  }

  const canRun = steps.some(runsRequest);
  const otherRun = (running && !runningHere) || collectionRuns;
  const tests = countTests(items ?? []);
  const executing = runningHere ? runningStep(steps, results) : -1;

  const onDragOver = (e: DragEvent) => {
    const types = [...e.dataTransfer.types];
    if (!types.includes('text/plain') || types.includes('Files')) return;
    // The tree offers its items for moving; the default effect keeps the drop allowed.
    e.preventDefault();
    if (!dragOver) setDragOver(true);
  };
  const onDrop = (e: DragEvent) => {
    setDragOver(false);
    const path = e.dataTransfer.getData('text/plain');
    if (!path) return;
    e.preventDefault();
    const added = droppedRequests(offered, path).map((r) => requestStep(r.relPath));
    if (added.length) addSteps(added);
  };

  return (
    <div
      className={clsx('tool-view scenario-view', dragOver && 'filedrop-over')}
      onDragOver={onDragOver}
      onDragLeave={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setDragOver(false);
      }}
      onDrop={onDrop}
    >
      <ToolHeader
        tools={
          <>
            <Button icon={<Save size={13} />} disabled={!dirty} title={t('Сохранить сценарий')} onClick={() => void save()}>
              {t('Сохранить')}
            </Button>
            <IconButton title={t('Удалить сценарий')} onClick={confirmDelete}>
              <Trash2 size={15} />
            </IconButton>
          </>
        }
      >
        <input
          className="scenario-title"
          value={scenario.name}
          placeholder={t('Название сценария')}
          aria-label={t('Название сценария')}
          spellCheck={false}
          onChange={(e) => edit({ name: e.target.value })}
        />
        <div className="tool-sub mono">{scenario.relPath}</div>
      </ToolHeader>
      <div className="tool-body">
        <div className="tool-form">
          <EnvironmentField value={env} disabled={runningHere} onChange={setEnv} />
          <div className="tool-field tool-check scenario-switches">
            <Checkbox
              checked={!!scenario.continueOnFail}
              disabled={runningHere}
              onChange={(continueOnFail) => edit({ continueOnFail })}
              label={t('Продолжать после ошибки')}
            />
            <Checkbox checked={persist} disabled={runningHere} onChange={setPersist} label={t('Сохранить переменные из скриптов')} />
          </div>
        </div>
        <div className="tool-actions">
          <RunButton
            runningHere={runningHere}
            again={summary !== null}
            disabled={!canRun || otherRun}
            busyTitle={otherRun ? t('Уже идёт другой прогон') : undefined}
            onRun={() => void run()}
            onStop={() => void api.cancelRun().catch(() => {})}
          />
        </div>
        {items && items.length > 0 && (
          <div className="result-line">
            {runningHere && <Spinner />}
            <TestTotals counts={tests} />
            {summary && <span className="mono">{formatDuration(summary.durationMs)}</span>}
            {summary?.stopped && <span className="stopped">{t('остановлен на ошибке')}</span>}
          </div>
        )}

        <div className="scenario-steps">
          {steps.map((step, i) => (
            <StepCard
              key={i}
              step={step}
              index={i}
              count={steps.length}
              offered={offered}
              expanded={expanded === i}
              result={results[i]}
              resultOpen={resultOpen === i}
              executing={executing === i}
              onToggle={() => setExpanded(expanded === i ? null : i)}
              onToggleResult={() => setResultOpen(resultOpen === i ? null : i)}
              onChange={(next) => edit({ steps: steps.map((s, j) => (j === i ? next : s)) })}
              onMove={(by) => apply(moveStep(steps, i, by, expanded))}
              onDuplicate={() => apply(duplicateStep(steps, i, expanded))}
              onRemove={() => apply(removeStep(steps, i, expanded))}
            />
          ))}
        </div>
        {steps.length === 0 && (
          <div className="tool-hints">
            {t(
              'Добавьте запросы в нужном порядке. В шаге можно задать переменные, взять значение из ответа (например токен: $.token) и проверить ответ. Взятые значения доступны в следующих запросах как {{имя}}.',
            )}
          </div>
        )}
        <div className="scenario-add">
          <Select
            height={28}
            value={picker}
            aria-label={t('+ шаг: выберите запрос…')}
            onChange={(e) => {
              const path = e.target.value;
              setPicker('');
              if (path) addSteps([requestStep(path)], steps.length);
            }}
          >
            <option value="">{t('+ шаг: выберите запрос…')}</option>
            {offered.map((r) => (
              <option key={r.relPath} value={r.relPath}>
                {r.label}
              </option>
            ))}
          </Select>
          <Button icon={<Hourglass size={13} />} onClick={() => addSteps([pauseStep()], steps.length)}>
            {t('Пауза')}
          </Button>
        </div>
        <div className="tool-hint mono">{t('В CI: corvane-cli run . --scenario «название»')}</div>
      </div>
    </div>
  );
}
