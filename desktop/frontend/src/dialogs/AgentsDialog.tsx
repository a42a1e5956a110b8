// How to connect AI agents to the program's agent server: per client, the command or the
// configuration text for the chosen mode; inside a Git repository it also writes the shared
// `.mcp.json`.

import clsx from 'clsx';
import { useEffect, useRef, useState } from 'react';
import { Check, Copy, FileJson } from 'lucide-react';
import { AppApi as api } from '../core/api';
import { errorText } from '../core/bridge';
import { AppStore } from '../core/store';
import { t, tw } from '../i18n';
import { Alert, Button, IconButton, Spinner, TabStrip } from '../frame/controls';
import { copyText } from '../frame/clipboard';
import { DialogFrame } from '../frame/dialogs/DialogFrame';
import type { DialogProps } from '../frame/registry';
import { clientParts, clients, type AgentClient, type AgentMode, type AgentPart } from './agents';
import { CLI_INSTALL } from './site';
import type { AgentSetup } from './types';
import './dialogs.css';

export const COPIED_MS = 1500;

function CodeBlock({ text }: { text: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = async () => {
    try {
      await copyText(text);
    } catch (err) {
      AppStore.getState().fail(err);
      return;
    }
    setCopied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_MS);
  };
  return (
    <div className="agent-code">
      <pre className="mono">{text}</pre>
      <IconButton title={t('Копировать')} height={24} className={clsx('agent-copy', copied && 'copied')} onClick={() => void copy()}>
        {copied ? <Check size={13} /> : <Copy size={13} />}
      </IconButton>
    </div>
  );
}

function McpFileButton({ configured, busy, onWrite }: { configured: boolean; busy: boolean; onWrite: () => void }) {
  return (
    <div className="agent-mcp">
      <Button variant="primary" icon={<FileJson size={14} />} busy={busy} onClick={onWrite}>
        {configured ? t('Обновить .mcp.json') : t('Добавить в .mcp.json')}
      </Button>
      <span className="hint">
        {configured ? t('Сервер corvane уже есть в .mcp.json.') : t('Файл в корне репозитория общий для команды: закоммитьте его, и сервер появится у всех.')}
      </span>
    </div>
  );
}

function Parts({ parts, busy, onWrite }: { parts: AgentPart[]; busy: boolean; onWrite: () => void }) {
  return (
    <div className="agent-parts">
      {parts.map((part, i) =>
        part.kind === 'label' ? (
          <div key={i} className="agent-label">
            {part.text}
          </div>
        ) : part.kind === 'code' ? (
          <CodeBlock key={i} text={part.text} />
        ) : (
          <McpFileButton key={i} configured={part.configured} busy={busy} onWrite={onWrite} />
        ),
      )}
    </div>
  );
}

export function AgentsDialog({ close }: DialogProps<'agents'>) {
  const [setup, setSetup] = useState<AgentSetup | null>(null);
  const [error, setError] = useState('');
  const [mode, setMode] = useState<AgentMode>('personal');
  const [client, setClient] = useState<AgentClient>('claude');
  const [writing, setWriting] = useState(false);

  useEffect(() => {
    let live = true;
    api.agentSetup<AgentSetup>().then(
      (answer) => live && setSetup(answer),
      (err: unknown) => live && setError(errorText(err)),
    );
    return () => {
      live = false;
    };
  }, []);

  const write = async () => {
    const s = AppStore.getState();
    setWriting(true);
    try {
      const file = await api.writeMCPConfig();
      setSetup(await api.agentSetup<AgentSetup>());
      void s.refreshGit();
      s.toast(t('Сохранено: {file}', { file }));
    } catch (err) {
      s.fail(err);
    } finally {
      setWriting(false);
    }
  };

  const modes: { id: AgentMode; title: string; text: string }[] = [
    {
      id: 'personal',
      title: t('Для себя: все коллекции'),
      text: t('Сервером работает само приложение. Агент видит все коллекции, открытые в Corvane, и может подключить другие по пути или ссылке Git.'),
    },
    { id: 'project', title: t('Для команды: эта коллекция'), text: t('Настройка в репозитории для всех участников. Нужен corvane-cli.') },
  ];

  return (
    <DialogFrame title={t('ИИ-агенты')} size="lg" tall onClose={close} footer={<Button onClick={close}>{t('Закрыть')}</Button>}>
      <div className="agents" data-dialog-kind="agents">
        <p className="agents-intro">
          {t('ИИ-агент (например, Claude Code, Cursor или Codex) может добавлять в коллекции API-операции, которые он написал, и по ним писать клиентский код, интеграции и фронтенд.')}
        </p>
        {error ? (
          <div className="agents-error" role="alert">
            {error}
          </div>
        ) : !setup ? (
          <div className="agents-loading">
            <Spinner size={18} />
          </div>
        ) : (
          <>
            <div className="agents-heading">{t('Способ подключения')}</div>
            <div className="agent-modes" role="radiogroup" aria-label={t('Способ подключения')}>
              {modes.map((m) => (
                <label key={m.id} className={clsx('agent-mode', mode === m.id && 'active')}>
                  <input type="radio" name="agent-mode" checked={mode === m.id} onChange={() => setMode(m.id)} />
                  <span>
                    <span className="agent-mode-title">{m.title}</span>
                    <span className="hint">{m.text}</span>
                  </span>
                </label>
              ))}
            </div>
            {mode === 'project' && !setup.cli && (
              <Alert tone="warn">
                <div className="agent-label">{t('corvane-cli не найден на этом компьютере. Установите его:')}</div>
                <CodeBlock text={CLI_INSTALL} />
              </Alert>
            )}
            <TabStrip tabs={clients.map((c) => ({ id: c.id, label: t(c.label) }))} value={client} onChange={(id) => setClient(id as AgentClient)} className="agent-tabs" />
            <Parts parts={clientParts(client, setup, mode)} busy={writing} onWrite={() => void write()} />
            <div className="agents-heading">{t('Что можно попросить:')}</div>
            <ul className="agents-examples">
              <li>{t('«Добавь в коллекцию Shop API, в папку Orders, операцию, которую ты только что написал»')}</li>
              <li>{t('«Задокументируй API этого проекта в Corvane»')}</li>
              <li>{t('«Открой репозиторий github.com/team/shop на ветке develop и сделай страницу заказов по его операциям»')}</li>
            </ul>
            <p className="hint">
              {tw('В Claude Code есть готовые команды {doc} и {use}.', {
                doc: <code key="doc">/mcp__corvane__document_api</code>,
                use: <code key="use">/mcp__corvane__use_api</code>,
              })}
            </p>
            <p className="hint">{t('Секреты агент в файлы не пишет: он объявляет их без значения, а значения вы задаёте в окружениях.')}</p>
          </>
        )}
      </div>
    </DialogFrame>
  );
}
