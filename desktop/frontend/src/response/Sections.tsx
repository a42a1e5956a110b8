// The response viewer's sections besides the body: headers, cookies, tests, script console,
// contract check, the request as sent and the timing phases. The test list and the console list
// are exported for the runner views. Everything that came from the network or a script is shown
// as text.

import clsx from 'clsx';
import { Check, Copy, Minus, TriangleAlert, X, CircleAlert } from 'lucide-react';
import { useState } from 'react';
import { useApp } from '../core/store';
import { copyText } from '../frame/clipboard';
import { Alert, Button, EmptyBlock, IconButton } from '../frame/controls';
import { t } from '../i18n';
import { formatDateTime, formatDuration } from '../i18n/format';
import { testCounts, timingBars } from './facts';
import type { ContractResult, LogLine, NameValue, ResponseCookie, ResponseRecord, TestResult } from './types';

function useCopy() {
  const toast = useApp((s) => s.toast);
  const fail = useApp((s) => s.fail);
  return (text: string, message = t('Скопировано')) => copyText(text).then(() => toast(message), fail);
}

export function HeadersTable({ headers }: { headers: readonly NameValue[] | null | undefined }) {
  const copy = useCopy();
  const sorted = [...(headers ?? [])].sort((a, b) => a.name.toLowerCase().localeCompare(b.name.toLowerCase()));
  if (sorted.length === 0) return <div className="response-none">{t('Нет заголовков')}</div>;
  return (
    <table className="response-headers">
      <tbody>
        {sorted.map((h, i) => (
          <tr key={i}>
            <td className="response-header-name">{h.name}</td>
            <td className="response-header-value">{h.value}</td>
            <td className="response-header-copy">
              <IconButton title={t('Копировать значение')} height={24} onClick={() => void copy(h.value)}>
                <Copy size={13} />
              </IconButton>
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

/** A cookie's details: domain, path, expiry, max-age, flags. */
export function cookieDetails(cookie: ResponseCookie): string[] {
  const parts: string[] = [];
  if (cookie.domain) parts.push(cookie.domain);
  if (cookie.path) parts.push(cookie.path);
  if (cookie.expires) {
    const at = new Date(cookie.expires);
    // A session cookie carries no expiry, or the zero time.
    if (!Number.isNaN(at.getTime()) && at.getUTCFullYear() > 1) parts.push(formatDateTime(at));
  }
  if ((cookie.maxAge ?? 0) > 0) parts.push(`max-age ${cookie.maxAge}`);
  if (cookie.httpOnly) parts.push('HttpOnly');
  if (cookie.secure) parts.push('Secure');
  return parts;
}

export function CookiesSection({ cookies }: { cookies: readonly ResponseCookie[] | null | undefined }) {
  const openDialog = useApp((s) => s.openDialog);
  const list = cookies ?? [];
  return (
    <div className="response-pane response-cookies">
      {list.length === 0 ? (
        <div className="response-none">{t('Ответ не устанавливал cookies.')}</div>
      ) : (
        list.map((c, i) => (
          <div key={i} className="response-cookie">
            <div className="response-cookie-line">
              <span className="response-cookie-name">{c.name}</span>
              <span className="response-cookie-value">{c.value}</span>
            </div>
            <div className="response-cookie-details">{cookieDetails(c).join(' · ')}</div>
          </div>
        ))
      )}
      <button type="button" className="link-button" onClick={() => openDialog({ kind: 'cookies' })}>
        {t('Все cookies коллекции')}
        {' →'}
      </button>
    </div>
  );
}

/** The tests of one execution: a mark, the name, the error and the outcome of each. */
export function TestResults({ tests }: { tests: readonly TestResult[] }) {
  return (
    <div className="test-results">
      {tests.map((test, i) => {
        const failed = !test.skip && !test.passed;
        return (
          <div key={i} className={clsx('test-result', failed && 'failed', test.skip && 'skipped')}>
            <span className="test-mark">
              {test.skip ? <Minus size={13} /> : failed ? <X size={13} /> : <Check size={13} />}
            </span>
            <span className="test-text">
              <span className="test-name">{test.name}</span>
              {test.error && <span className="test-error">{test.error}</span>}
            </span>
            <span className="test-state">{test.skip ? t('пропущен') : failed ? t('ошибка') : t('ок')}</span>
          </div>
        );
      })}
    </div>
  );
}

const EXAMPLE_TEST = 'pm.test("status 200", () => pm.response.to.have.status(200));';

export function TestsSection({ tests }: { tests: readonly TestResult[] }) {
  if (tests.length === 0) {
    return (
      <div className="response-pane">
        <div className="response-none">{t('Тестов нет. Добавьте их на вкладке «Скрипты» запроса, например:')}</div>
        <code className="response-example-line">{EXAMPLE_TEST}</code>
      </div>
    );
  }
  const counts = testCounts(tests);
  return (
    <div className="response-pane">
      <div className="test-summary">
        <span className="test-passed">
          {t('Пройдено')} <b>{counts.passed}</b>
        </span>
        {counts.failed > 0 && (
          <span className="test-failed">
            {t('Упало')} <b>{counts.failed}</b>
          </span>
        )}
      </div>
      <TestResults tests={tests} />
    </div>
  );
}

const levels = new Set(['error', 'warn', 'info', 'debug']);

/** A script's errors (first, in red boxes) and its console lines coloured by level. */
export function ScriptConsole({ errors, logs }: { errors: readonly string[]; logs: readonly LogLine[] }) {
  return (
    <div className="script-console">
      {errors.map((text, i) => (
        <div key={`e${i}`} className="script-error">
          {text}
        </div>
      ))}
      {logs.map((line, i) => (
        <div key={`l${i}`} className={clsx('script-line', levels.has(line.level) && `level-${line.level}`)}>
          {line.text}
        </div>
      ))}
    </div>
  );
}

export function ConsoleSection({ errors, logs }: { errors: readonly string[]; logs: readonly LogLine[] }) {
  return (
    <div className="response-pane">
      {errors.length === 0 && logs.length === 0 ? (
        <div className="response-none">{t('Пусто. Используйте console.log() в скриптах.')}</div>
      ) : (
        <ScriptConsole errors={errors} logs={logs} />
      )}
    </div>
  );
}

export function ContractSection({ contract }: { contract: ContractResult }) {
  const copy = useCopy();
  if (contract.specError) {
    return (
      <div className="response-pane">
        <Alert tone="warn" title={t('Спецификация OpenAPI не загружена')}>
          <div className="response-error-text">{contract.specError}</div>
        </Alert>
      </div>
    );
  }
  if (!contract.operation) {
    return (
      <div className="response-pane">
        <div className="response-none">{t('Запрос не описан в OpenAPI-спецификации коллекции: метод и путь не совпали ни с одной операцией.')}</div>
      </div>
    );
  }
  const problems = contract.problems ?? [];
  return (
    <div className="response-pane">
      <div className="contract-operation">
        <span className="contract-label">{t('Операция')}</span>
        <span className="mono">{contract.operation}</span>
      </div>
      {problems.length === 0 ? (
        <div className="contract-ok">
          <Check size={14} /> {t('Ответ соответствует спецификации')}
        </div>
      ) : (
        <div className="contract-problems">
          {problems.map((p, i) => (
            <div key={i} className={clsx('contract-problem', p.warning ? 'warning' : 'error')}>
              {p.warning ? <TriangleAlert size={14} /> : <CircleAlert size={14} />}
              <button type="button" className="contract-path mono" title={t('Копировать путь')} onClick={() => void copy(p.path)}>
                {p.path}
              </button>
              <span className="contract-message">{p.message}</span>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

export function RequestSection({ response }: { response: ResponseRecord }) {
  return (
    <div className="response-pane">
      <div className="response-sent-line mono">
        <span className="response-sent-method">{response.method}</span>
        <span className="response-sent-url">{response.url}</span>
      </div>
      <div className="response-subtitle">{t('Отправленные заголовки')}</div>
      <HeadersTable headers={response.sentHeaders} />
    </div>
  );
}

export function TimingSection({ response }: { response: ResponseRecord }) {
  const { bars, total, reused } = timingBars(response.timings);
  return (
    <div className="response-pane timing">
      {bars.map((bar) => (
        <div key={bar.label} className="timing-row">
          <span className="timing-label">{t(bar.label)}</span>
          <span className="timing-track">
            <span className="timing-bar" style={{ left: `${bar.start}%`, width: `${bar.width}%` }} />
          </span>
          <span className="timing-ms mono">{formatDuration(bar.ms)}</span>
        </div>
      ))}
      <div className="timing-row timing-total">
        <span className="timing-label">{t('Всего')}</span>
        <span className="timing-track" />
        <span className="timing-ms mono">{formatDuration(total)}</span>
      </div>
      {reused && <div className="response-none">{t('Соединение переиспользовано — DNS, TCP и TLS не понадобились.')}</div>}
    </div>
  );
}

/** A failed send: the error, its details on demand, and what was sent. */
export function ErrorView({ response }: { response: ResponseRecord }) {
  const [details, setDetails] = useState(false);
  const detail = response.errorDetail && response.errorDetail !== response.error ? response.errorDetail : '';
  return (
    <div className="response-pane">
      <Alert tone="error" title={t('Запрос не выполнен')}>
        <div className="response-error-text">{response.error}</div>
        {detail && (
          <>
            <Button variant="ghost" height={24} className="response-details-toggle" onClick={() => setDetails(!details)}>
              {details ? t('Скрыть подробности') : t('Подробности')}
            </Button>
            {details && <pre className="response-error-detail">{detail}</pre>}
          </>
        )}
      </Alert>
      <div className="response-sent-line mono">
        <span className="response-sent-method">{response.method}</span>
        <span className="response-sent-url">{response.url}</span>
      </div>
    </div>
  );
}

export function Empty({ title, text }: { title: string; text?: string }) {
  return <EmptyBlock title={title} text={text} />;
}
