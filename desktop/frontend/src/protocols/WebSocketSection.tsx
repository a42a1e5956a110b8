// The WebSocket composer: the message being typed, and the saved messages that go to Git with
// the request.

import { ArrowUpToLine, Send, Trash2 } from 'lucide-react';
import { AppApi } from '../core/api';
import { AppStore, useApp } from '../core/store';
import { CodeEditor } from '../code/CodeEditor';
import { Button, Field, IconButton } from '../frame/controls';
import { t } from '../i18n';
import { shortcutLabel } from '../i18n/format';
import type { SectionProps } from '../editor/sections';

export const DEFAULT_WS_MESSAGE = '{"type": "ping"}';

async function sendText(rel: string, text: string) {
  const s = AppStore.getState();
  const id = s.tabs.find((x) => x.rel === rel)?.stream?.id;
  if (!id) return;
  try {
    await AppApi.streamSend(id, text, s.info?.activeEnv ?? '');
  } catch (err) {
    s.fail(err);
  }
}

export function WebSocketSection({ tab, edit }: SectionProps) {
  const patchTab = useApp((s) => s.patchTab);
  const text = tab.wsDraft ?? DEFAULT_WS_MESSAGE;
  const messages = tab.draft.websocket?.messages ?? [];
  const connected = !!tab.stream?.open && !!tab.stream.id;
  const setMessages = (list: { name: string; body: string }[]) => edit((d) => ({ ...d, websocket: { ...(d.websocket ?? {}), messages: list } }));

  return (
    <div className="ws">
      <div className="ws-composer">
        <CodeEditor value={text} lang="json" label={t('Сообщение')} onChange={(wsDraft) => patchTab(tab.rel, { wsDraft })} />
        <div className="ws-actions">
          <Button variant="primary" height={28} icon={<Send size={13} />} disabled={!connected || text === ''} onClick={() => void sendText(tab.rel, text)}>
            {t('Отправить')}
          </Button>
          <Button
            height={28}
            disabled={text === ''}
            onClick={() => setMessages([...messages, { name: t('Сообщение {n}', { n: messages.length + 1 }), body: text }])}
          >
            {t('Сохранить в запрос')}
          </Button>
          {!connected && <span className="hint">{t('Сначала подключитесь ({keys})', { keys: shortcutLabel('Mod+Enter') })}</span>}
        </div>
      </div>
      <aside className="ws-saved">
        <div className="ws-saved-title">{t('Сохранённые')}</div>
        {messages.length === 0 ? (
          <p className="hint ws-saved-empty">{t('Сохраняйте частые сообщения — они попадут в Git вместе с запросом.')}</p>
        ) : (
          <ul>
            {messages.map((m, i) => (
              <li key={i} className="ws-saved-item">
                <div className="ws-saved-row">
                  <Field
                    height={24}
                    value={m.name}
                    aria-label={t('Название')}
                    onChange={(e) => setMessages(messages.map((x, j) => (j === i ? { ...x, name: e.target.value } : x)))}
                  />
                  <IconButton title={t('В редактор')} height={24} onClick={() => patchTab(tab.rel, { wsDraft: m.body })}>
                    <ArrowUpToLine size={13} />
                  </IconButton>
                  <IconButton title={t('Отправить')} height={24} disabled={!connected} onClick={() => void sendText(tab.rel, m.body)}>
                    <Send size={13} />
                  </IconButton>
                  <IconButton title={t('Удалить')} height={24} onClick={() => setMessages(messages.filter((_, j) => j !== i))}>
                    <Trash2 size={13} />
                  </IconButton>
                </div>
                <div className="ws-saved-preview mono">{m.body.replace(/\s+/g, ' ')}</div>
              </li>
            ))}
          </ul>
        )}
      </aside>
    </div>
  );
}
