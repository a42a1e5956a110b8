// The test results and console lines of one executed request, as the response viewer lists them.
// Exported for the scenario editor.

import clsx from 'clsx';
import { Check, Minus, X } from 'lucide-react';
import { t } from '../i18n';
import { testFailed } from './items';
import type { LogLine, TestResult } from './types';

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
