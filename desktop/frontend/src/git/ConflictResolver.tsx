// Resolving one conflicted file: field by field (collection files Git could not merge line by
// line), by comparing the two versions and taking one, or by editing the file by hand.

import { useEffect, useMemo, useState } from 'react';
import clsx from 'clsx';
import { CircleCheck, TriangleAlert } from 'lucide-react';
import { CodeEditor } from '../code/CodeEditor';
import { languageSupport } from '../code/languages';
import { AppApi as api } from '../core/api';
import { AppStore, useApp } from '../core/store';
import { t, tp } from '../i18n';
import { Alert, Button, Spinner } from '../frame/controls';
import type { ViewProps } from '../frame/registry';
import { ViewHeader } from './DiffView';
import { ops, run } from './operations';
import { sideLabels } from './rules';
import { SideBySide, syntaxOf } from './SideBySide';
import type { ConflictView, FieldConflict, Side } from './types';

type Mode = 'fields' | 'compare' | 'manual';

async function resolve(path: string, operation: () => Promise<unknown>) {
  const done = await run(ops.resolve, operation);
  if (!done) return;
  const s = AppStore.getState();
  if (s.view?.kind === 'conflict' && s.view.path === path) s.setView(null);
  const left = s.git?.status?.conflicts.length ?? 0;
  s.toast(
    left > 0
      ? tp(left, 'Решено. Остался {n} конфликт|Решено. Осталось {n} конфликта|Решено. Осталось {n} конфликтов')
      : t('Все конфликты решены — нажмите «Завершить слияние»'),
  );
}

function Value({ text }: { text: string }) {
  return text === '' ? <span className="git-choice-empty">({t('удалено')})</span> : <pre className="git-choice-value">{text}</pre>;
}

function FieldCard({
  conflict,
  side,
  labels,
  choose,
}: {
  conflict: FieldConflict;
  side: Side;
  labels: { ours: string; theirs: string };
  choose: (side: Side) => void;
}) {
  const option = (which: Side, value: string) => (
    <button type="button" className={clsx('git-choice', side === which && 'chosen')} aria-pressed={side === which} onClick={() => choose(which)}>
      <span className="git-choice-label">{labels[which]}</span>
      <Value text={value} />
    </button>
  );
  return (
    <div className="git-field-card">
      <div className="git-field-path mono">{conflict.path}</div>
      <div className="git-choices">
        {option('ours', conflict.ours)}
        {option('theirs', conflict.theirs)}
      </div>
      {conflict.base !== '' && (
        <details className="git-field-base">
          <summary>{t('Было до изменений')}</summary>
          <pre className="git-choice-value">{conflict.base}</pre>
        </details>
      )}
    </div>
  );
}

export function ConflictResolver({ view }: ViewProps<'conflict'>) {
  const { path } = view;
  const status = useApp((s) => s.git?.status ?? null);
  const busy = useApp((s) => s.gitBusy !== null);
  const [data, setData] = useState<ConflictView | null>(null);
  const [mode, setMode] = useState<Mode>('compare');
  const [choices, setChoices] = useState<Record<string, Side>>({});
  const [manual, setManual] = useState('');
  const yamlFile = syntaxOf(data?.file.path ?? path) === 'yaml';
  const language = useMemo(() => (yamlFile ? languageSupport('yaml') : []), [yamlFile]);

  useEffect(() => {
    let live = true;
    api.git.conflict<ConflictView>(path).then(
      (answer) => {
        if (!live) return;
        setData(answer);
        setManual(answer.file.working);
        setMode(answer.auto ? 'fields' : 'compare');
        setChoices({});
      },
      (err: unknown) => live && AppStore.getState().fail(err),
    );
    return () => {
      live = false;
    };
  }, [path]);

  const labels = sideLabels(status);
  const header = (
    <ViewHeader
      title={data?.file.relPath || data?.file.path || path}
      subtitle={`${t('Конфликт слияния')}: ${labels.ours} ← ${labels.theirs}`}
    />
  );
  if (!data) {
    return (
      <div className="git-view" data-view-kind="conflict">
        {header}
        <div className="git-view-loading">
          <Spinner size={18} />
        </div>
      </div>
    );
  }

  const { file, auto } = data;
  const conflicts = auto?.conflicts ?? [];
  const oneDeleted = file.hasOurs !== file.hasTheirs;
  const takeSide = (side: Side) => void resolve(path, () => api.git.resolveSide(path, side));
  const modes: { id: Mode; label: string }[] = [
    ...(auto ? [{ id: 'fields' as const, label: t('По полям') }] : []),
    { id: 'compare', label: t('Сравнить версии') },
    { id: 'manual', label: t('Вручную') },
  ];

  return (
    <div className="git-view" data-view-kind="conflict">
      {header}
      <div className="git-conflict-bar">
        <div className="git-modes" role="tablist">
          {modes.map((m) => (
            <button key={m.id} type="button" role="tab" aria-selected={mode === m.id} className={clsx('git-mode', mode === m.id && 'active')} onClick={() => setMode(m.id)}>
              {m.label}
            </button>
          ))}
        </div>
        <span className="git-spacer" />
        <Button height={28} disabled={busy} onClick={() => takeSide('ours')}>
          {file.hasOurs ? t('Взять: {side}', { side: labels.ours }) : t('Оставить удалённым')}
        </Button>
        <Button height={28} disabled={busy} onClick={() => takeSide('theirs')}>
          {file.hasTheirs ? t('Взять: {side}', { side: labels.theirs }) : t('Удалить файл')}
        </Button>
      </div>
      {oneDeleted && (
        <div className="git-conflict-warning">
          <Alert tone="warn">
            {t('Файл удалён в одной ветке ({a}), но изменён в другой ({b}).', {
              a: file.hasOurs ? labels.theirs : labels.ours,
              b: file.hasOurs ? labels.ours : labels.theirs,
            })}
          </Alert>
        </div>
      )}

      {mode === 'fields' && auto && (
        <div className="git-fields">
          {conflicts.length === 0 ? (
            <div className="git-fields-ok">
              <CircleCheck size={16} />
              <div>
                <div>{t('Изменения в ветках затрагивают разные поля запроса — их можно объединить автоматически.')}</div>
                <div className="hint">{t('Git видит конфликт, потому что правки стоят рядом в файле.')}</div>
              </div>
            </div>
          ) : (
            <>
              <div className="git-fields-lead">
                {t('Остальные изменения объединены автоматически. Выберите версию для полей, изменённых в обеих ветках:')}
              </div>
              {conflicts.map((c) => (
                <FieldCard
                  key={c.path}
                  conflict={c}
                  labels={labels}
                  side={choices[c.path] ?? 'ours'}
                  choose={(side) => setChoices((all) => ({ ...all, [c.path]: side }))}
                />
              ))}
            </>
          )}
          <div className="git-fields-actions">
            <Button variant="primary" disabled={busy} onClick={() => void resolve(path, () => api.git.resolveFields(path, choices))}>
              {conflicts.length > 0 ? t('Применить выбор') : t('Объединить автоматически')}
            </Button>
          </div>
        </div>
      )}

      {mode === 'compare' && (
        <div className="git-compare-wrap">
          <div className="git-compare-heads">
            <div>{labels.ours}</div>
            <div>{labels.theirs}</div>
          </div>
          <SideBySide a={file.ours} b={file.theirs} syntax={syntaxOf(file.path)} className="git-compare" />
        </div>
      )}

      {mode === 'manual' && (
        <div className="git-manual">
          <div className="git-manual-bar">
            <TriangleAlert size={14} className="git-warn-icon" />
            <span>{t('Отредактируйте файл и уберите строки-маркеры <<<<<<<, =======, >>>>>>>')}</span>
            <span className="git-spacer" />
            <Button variant="primary" height={28} disabled={busy} onClick={() => void resolve(path, () => api.git.resolveContent(path, manual))}>
              {t('Сохранить как решение')}
            </Button>
          </div>
          <CodeEditor className="git-editor" value={manual} onChange={setManual} extensions={language} lineNumbers label={file.relPath || file.path} />
        </div>
      )}
    </div>
  );
}
