// The test results and console lines of one executed request, as the response viewer lists them.
// Exported for the scenario editor.

import clsx from 'clsx';
import { Check, CircleCheck, CircleX, Minus, X } from 'lucide-react';
import { t } from '../i18n';
import { formatDuration } from '../i18n/format';
import { itemFailed, testFailed, type TestCounts } from './items';
import type { LogLine, RunItem, TestResult } from './types';

export function TestList({ tests }: { tests: readonly TestResult[] }) {
  return (
    <div className="result-tests">
      {tests.map((test, i) => {
        const failed = testFailed(test);
        return (
          <div key={i} className={clsx('result-test', failed && 'failed')}>
            {test.skip && !test.passed ? (
              <Minus size={13} className="result-test-mark" />
            ) : failed ? (
              <X size={13} className="mark-bad" />
            ) : (
              <Check size={13} className="mark-ok" />
            )}
            <span className="result-test-name">
              {test.name}
              {test.error && <span className="result-test-error">{test.error}</span>}
            </span>
            <span className="result-test-state">{test.skip && !test.passed ? t('пропущен') : failed ? t('ошибка') : t('ок')}</span>
          </div>
        );
      })}
    </div>
  );
}

const levels = new Set(['error', 'warn', 'info', 'debug']);

export function ConsoleList({ errors, logs }: { errors: readonly string[]; logs: readonly LogLine[] }) {
  return (
    <div className="result-console">
      {errors.map((text, i) => (
        <div key={`e${i}`} className="result-script-error">
          {text}
        </div>
      ))}
      {logs.map((line, i) => (
        <div key={`l${i}`} className={clsx('result-log', levels.has(line.level) && line.level)}>
          {line.text}
        </div>
      ))}
    </div>
  );
}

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
      {tests.length > 0 && <TestList tests={tests} />}
      {(errors.length > 0 || logs.length > 0) && (
        <>
          <div className="result-section-title">{t('Консоль')}</div>
          <ConsoleList errors={errors} logs={logs} />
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
