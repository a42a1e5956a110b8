// One executed request's mark, figures and results for the run views; its tests and console lines
// are the response viewer's lists. Exported for the scenario editor.

import clsx from 'clsx';
import { CircleCheck, CircleX } from 'lucide-react';
import { t } from '../i18n';
import { formatDuration } from '../i18n/format';
import { ScriptConsole, TestResults } from '../response';
import { itemFailed, testFailed, type TestCounts } from './items';
import type { RunItem } from './types';

export function ItemMark({ item, size = 15 }: { item: RunItem; size?: number }) {
  return itemFailed(item) ? <CircleX size={size} className="mark-bad" /> : <CircleCheck size={size} className="mark-ok" />;
}

/** One executed request's figures: passed tests over all, the status or "error", the time. */
export function ItemFigures({ item, status, time }: { item: RunItem; status: string; time: string }) {
  const tests = item.tests ?? [];
  const passed = tests.filter((x) => x.passed).length;
  return (
    <>
      {tests.length > 0 && <span className={clsx('run-item-tests', tests.some(testFailed) && 'text-bad')}>{`${passed}/${tests.length}`}</span>}
      <span className={clsx(status, 'mono', (item.error || item.status >= 400) && 'text-bad')}>{item.error ? t('ошибка') : item.status}</span>
      <span className={clsx(time, 'mono')}>{formatDuration(item.durationMs)}</span>
    </>
  );
}

/** The tests of an executed request and, when there are any, its script errors and console lines. */
export function ItemResults({ item }: { item: RunItem }) {
  const tests = item.tests ?? [];
  const errors = item.errors ?? [];
  const logs = item.logs ?? [];
  return (
    <>
      {tests.length > 0 && <TestResults tests={tests} />}
      {(errors.length > 0 || logs.length > 0) && (
        <>
          <div className="result-section-title">{t('Консоль')}</div>
          <ScriptConsole errors={errors} logs={logs} />
        </>
      )}
    </>
  );
}

/** The result line's "tests passed" and "failed" (red when above 0). */
export function TestTotals({ counts }: { counts: TestCounts }) {
  return (
    <>
      <span>
        {t('тестов пройдено')} <b>{counts.passed}</b>
      </span>
      <span className={clsx(counts.failed > 0 && 'bad')}>
        {t('упало')} <b>{counts.failed}</b>
      </span>
    </>
  );
}
