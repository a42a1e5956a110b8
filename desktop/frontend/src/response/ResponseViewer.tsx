// The last execution of a tab's request: sending, nothing yet, cancelled, or the sections with the
// status bar on the right. From here a response becomes an example or is compared.

import clsx from 'clsx';
import { BookmarkPlus, GitCompareArrows, LoaderCircle, RotateCw, Send, TriangleAlert } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import type { RequestTab } from '../core/records';
import { useApp } from '../core/store';
import { Button, CountBadge, Keys, TabStrip, type TabItem } from '../frame/controls';
import { k, t, tp, tw } from '../i18n';
import { formatDuration, formatSize } from '../i18n/format';
import { BodyView } from './BodyView';
import { exampleFromResponse, fitsExample } from './example';
import { contractState, testCounts } from './facts';
import {
  ConsoleSection,
  ContractSection,
  CookiesSection,
  ErrorView,
  HeadersTable,
  RequestSection,
  TestsSection,
  TimingSection,
} from './Sections';
import { statusExplanations, statusTone } from './status';
import type { ContractResult, ResponseRecord } from './types';
import './response.css';

export type ResponseSection = 'body' | 'headers' | 'cookies' | 'tests' | 'console' | 'contract' | 'request' | 'timing';

const sectionLabels: Record<ResponseSection, string> = {
  body: k('Тело'),
  headers: k('Заголовки'),
  cookies: 'Cookies',
  tests: k('Тесты'),
  console: k('Консоль'),
  contract: k('Контракт'),
  request: k('Запрос'),
  timing: k('Время'),
};

/** The selected section, falling back to the body (also for a contract section that is absent). */
export function sectionOf(response: ResponseRecord, chosen: string | undefined): ResponseSection {
  if (!chosen || !(chosen in sectionLabels)) return 'body';
  if (chosen === 'contract' && !response.contract) return 'body';
  return chosen as ResponseSection;
}

function Sending({ tab }: { tab: RequestTab }) {
  const send = useApp((s) => s.send);
  const [now, setNow] = useState(Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 100);
    return () => clearInterval(timer);
  }, []);
  const seconds = Math.max(0, (now - (tab.sendStarted ?? now)) / 1000);
  return (
    <div className="response-state">
      <LoaderCircle className="spinner" size={22} />
      <div className="response-state-title">{t('Отправка…')}</div>
      <div className="response-state-time mono">
        {seconds.toFixed(1)} {t('с')}
      </div>
      <Button onClick={() => void send(tab.rel)}>{t('Отменить')}</Button>
    </div>
  );
}

export function StatusCode({ status, statusText, className }: { status?: number; statusText?: string; className?: string }) {
  const explanation = status !== undefined ? statusExplanations[status] : undefined;
  return (
    <span className={clsx('response-status', `status-${statusTone(status)}`, className)} data-status={status ?? ''} title={explanation ? t(explanation) : undefined}>
      {status} {statusText}
    </span>
  );
}

function ContractBadge({ contract, onClick }: { contract: ContractResult; onClick: () => void }) {
  const state = contractState(contract);
  const title = contract.specError || contract.operation || t('Запрос не описан в OpenAPI-спецификации коллекции');
  let label: string;
  let tone: string;
  switch (state.kind) {
    case 'specError':
      label = t('OpenAPI: ошибка спецификации');
      tone = 'warn';
      break;
    case 'unlisted':
      label = t('нет в спецификации');
      tone = 'muted';
      break;
    case 'failing':
      label = tp(state.count, 'OpenAPI: {n} проблема|OpenAPI: {n} проблемы|OpenAPI: {n} проблем');
      tone = 'bad';
      break;
    default:
      label = 'OpenAPI ✓';
      tone = 'ok';
  }
  return (
    <button type="button" className={`contract-badge contract-${tone}`} title={title} onClick={onClick}>
      {label}
    </button>
  );
}

function useSaveExample(tab: RequestTab) {
  const commitExamples = useApp((s) => s.commitExamples);
  const openExample = useApp((s) => s.openExample);
  const toast = useApp((s) => s.toast);
  return async () => {
    const response = tab.response as ResponseRecord | undefined;
    if (!response) return;
    if (!fitsExample(response)) {
      toast(t('Ответ слишком большой для примера (больше 5 МБ)'), 'error');
      return;
    }
    const example = exampleFromResponse(response, tab.draft, t('Пример'));
    let index = 0;
    const ok = await commitExamples(tab.rel, (examples) => {
      index = examples.length;
      return [...examples, example];
    });
    if (!ok) return;
    await openExample(tab.rel, index);
    toast(t('Пример сохранён'));
  };
}

function Sections({ tab, response }: { tab: RequestTab; response: ResponseRecord }) {
  const patchTab = useApp((s) => s.patchTab);
  const openDialog = useApp((s) => s.openDialog);
  const saveExample = useSaveExample(tab);
  const section = sectionOf(response, tab.respView);
  const select = (id: string) => patchTab(tab.rel, { respView: id });
  const tests = response.script?.tests ?? [];
  const logs = response.script?.logs ?? [];
  const errors = response.script?.errors ?? [];
  const counts = testCounts(tests);
  const failed = !!response.error;

  const tabs: TabItem[] = (Object.keys(sectionLabels) as ResponseSection[])
    .filter((id) => id !== 'contract' || !!response.contract)
    .map((id) => {
      let badge: ReactNode;
      if (id === 'headers') badge = <CountBadge count={response.headers?.length ?? 0} />;
      if (id === 'cookies') badge = <CountBadge count={response.cookies?.length ?? 0} />;
      if (id === 'tests' && tests.length > 0) {
        badge = <CountBadge count={`${counts.passed}/${counts.total}`} tone={counts.failed > 0 ? 'bad' : 'ok'} />;
      }
      if (id === 'console') badge = errors.length > 0 ? <CountBadge count="!" tone="bad" /> : <CountBadge count={logs.length} />;
      return { id, label: t(sectionLabels[id]), badge };
    });

  const canCompare = (tab.prevResponses?.length ?? 0) > 0 || (tab.draft.examples ?? []).some((e) => !e.events?.length);
  const right = failed ? undefined : (
    <div className="response-facts">
      {tab.draft.type !== 'grpc' && (
        <Button variant="ghost" height={24} icon={<BookmarkPlus size={13} />} title={t('Сохранить ответ как пример (для документации и мок-сервера)')} onClick={() => void saveExample()}>
          <span className="response-action-label">{t('В примеры')}</span>
        </Button>
      )}
      {canCompare && (
        <Button variant="ghost" height={24} icon={<GitCompareArrows size={13} />} title={t('Сравнить с прошлым ответом или примером')} onClick={() => openDialog({ kind: 'respDiff', rel: tab.rel })}>
          <span className="response-action-label">{t('Сравнить')}</span>
        </Button>
      )}
      <StatusCode status={response.status} statusText={response.statusText} />
      {response.contract && <ContractBadge contract={response.contract} onClick={() => select('contract')} />}
      <span className="response-fact mono" title={t('Время ответа')}>
        {formatDuration(response.timings?.total ?? 0)}
      </span>
      <span className="response-fact mono" title={t('Размер тела')}>
        {formatSize(response.size ?? 0)}
        {response.truncated && ` (${t('обрезано')})`}
      </span>
    </div>
  );

  const needsAnswer = section === 'body' || section === 'headers' || section === 'request' || section === 'timing';
  let content: ReactNode;
  if (failed && needsAnswer) content = <ErrorView response={response} />;
  else if (section === 'body') content = <BodyView response={response} />;
  else if (section === 'headers') content = <div className="response-pane"><HeadersTable headers={response.headers} /></div>;
  else if (section === 'cookies') content = <CookiesSection cookies={response.cookies} />;
  else if (section === 'tests') content = <TestsSection tests={tests} />;
  else if (section === 'console') content = <ConsoleSection errors={errors} logs={logs} />;
  else if (section === 'contract' && response.contract) content = <ContractSection contract={response.contract} />;
  else if (section === 'request') content = <RequestSection response={response} />;
  else content = <TimingSection response={response} />;

  return (
    <div className="response-viewer" data-section={section}>
      <TabStrip className="response-tabs" tabs={tabs} value={section} onChange={select} right={right} />
      {errors.length > 0 && section !== 'console' && (
        <button type="button" className="script-error-bar" onClick={() => select('console')}>
          <TriangleAlert size={14} />
          <span className="script-error-title">{t('Ошибка в скрипте')}</span>
          <span className="script-error-first">{errors[0]}</span>
        </button>
      )}
      <div className="response-content">{content}</div>
    </div>
  );
}

export function ResponseViewer({ tab }: { tab: RequestTab }) {
  const send = useApp((s) => s.send);
  const response = tab.response as ResponseRecord | undefined;
  if (tab.sending) return <Sending tab={tab} />;
  if (!response) {
    return (
      <div className="response-state">
        <Send size={26} className="response-state-icon" />
        <div className="response-state-title">{t('Ответа пока нет')}</div>
        <div className="response-state-text">{tw('Нажмите «Отправить» или {keys}', { keys: <Keys key="keys" keys="Mod+Enter" /> })}</div>
      </div>
    );
  }
  if (response.cancelled) {
    return (
      <div className="response-state">
        <div className="response-state-title">{t('Запрос отменён')}</div>
        <Button icon={<RotateCw size={14} />} onClick={() => void send(tab.rel)}>
          {t('Отправить снова')}
        </Button>
      </div>
    );
  }
  // A new response makes a new view: the body mode, open tree nodes and hex length start over.
  return <Sections key={tab.respAt ?? 0} tab={tab} response={response} />;
}
