// The commit message and its buttons. A commit takes every change of the collection folder.

import { useState } from 'react';
import { Sparkles } from 'lucide-react';
import { AppApi as api } from '../core/api';
import { AppStore, useApp } from '../core/store';
import type { GitStatus } from '../core/types';
import { t } from '../i18n';
import { shortcutLabel } from '../i18n/format';
import { Button, IconButton, Spinner } from '../frame/controls';
import { COMMIT_FIELD_ID, ops, run } from './operations';

async function commit(message: string, andPush: boolean) {
  const done = await run(andPush ? ops.commitAndPush : ops.commit, () => api.git.commit(message, andPush));
  if (done) AppStore.getState().setCommitMsg('');
}

export function CommitBox({ status }: { status: GitStatus }) {
  const message = useApp((s) => s.commitMsg);
  const setMessage = useApp((s) => s.setCommitMsg);
  const busy = useApp((s) => s.gitBusy !== null);
  const [suggesting, setSuggesting] = useState(false);
  const hasRemote = status.remote !== '';
  const trimmed = message.trim();
  const possible = !busy && !status.detached && status.conflicts.length === 0 && status.changes.length > 0 && trimmed !== '';

  const suggest = async () => {
    const s = AppStore.getState();
    setSuggesting(true);
    try {
      await s.saveAll();
      const text = await api.git.suggestMessage();
      if (text) s.setCommitMsg(text);
      else s.toast(t('Нет изменений в запросах, окружениях или настройках, из которых можно составить сообщение'));
    } catch (err) {
      s.fail(err);
    } finally {
      setSuggesting(false);
    }
  };

  return (
    <div className="git-commit">
      <div className="git-commit-field">
        <textarea
          id={COMMIT_FIELD_ID}
          className="field git-commit-text"
          rows={3}
          spellCheck={false}
          value={message}
          placeholder={t('Что изменилось? ({keys} — коммит)', { keys: shortcutLabel('Mod+Enter') })}
          onChange={(e) => setMessage(e.target.value)}
          onKeyDown={(e) => {
            if (e.key !== 'Enter' || !(e.ctrlKey || e.metaKey)) return;
            // The window's own Mod+Enter (send) must not see it.
            e.preventDefault();
            if (possible) void commit(trimmed, e.shiftKey && hasRemote);
          }}
        />
        <IconButton
          title={t('Составить сообщение по изменениям')}
          height={24}
          className="git-suggest"
          disabled={suggesting || busy}
          onClick={() => void suggest()}
        >
          {suggesting ? <Spinner size={13} /> : <Sparkles size={14} />}
        </IconButton>
      </div>
      <div className="git-commit-buttons">
        <Button variant="primary" disabled={!possible} onClick={() => void commit(trimmed, false)}>
          {t('Закоммитить')}
        </Button>
        {hasRemote && (
          <Button disabled={!possible} onClick={() => void commit(trimmed, true)}>
            {t('git::И отправить')}
          </Button>
        )}
      </div>
    </div>
  );
}
