// The "Git access" tab of the program settings: the GitHub token and the logins saved for other
// Git servers. Secrets are never read back; only whether a token is stored and who the logins are.

import { useCallback, useEffect, useState } from 'react';
import { Plus, Trash2 } from 'lucide-react';
import { AppApi as api } from '../core/api';
import { AppStore, useApp } from '../core/store';
import { t } from '../i18n';
import { Button, IconButton, SectionHeading } from '../frame/controls';
import { onEnter } from './keys';
import { SecretField } from '../auth/SecretField';
import type { GitCredInfo } from './types';

export function GitAccessTab() {
  const dialogs = useApp((s) => s.dialogs.length);
  const [creds, setCreds] = useState<GitCredInfo[]>([]);
  const [hasToken, setHasToken] = useState(false);
  const [token, setToken] = useState('');
  const [working, setWorking] = useState(false);

  const load = useCallback(() => {
    const fail = AppStore.getState().fail;
    api.git.credentials().then((list) => setCreds(list ?? []), fail);
    api.git.state().then((state) => setHasToken(state.hasToken), fail);
  }, []);

  // The access dialog opened from here adds a row when it closes.
  useEffect(load, [load, dialogs]);

  const setGitHubToken = async (value: string) => {
    const s = AppStore.getState();
    setWorking(true);
    try {
      const login = await api.git.setToken(value);
      if (value) {
        setToken('');
        s.toast(t('GitHub подключён: @{login}', { login }));
      } else {
        s.toast(t('Токен удалён'));
      }
      load();
    } catch (err) {
      s.fail(err);
    } finally {
      setWorking(false);
    }
  };
  const saveToken = () => {
    if (token.trim() !== '' && !working) void setGitHubToken(token);
  };

  const askRemove = (host: string) =>
    AppStore.getState().openDialog({
      kind: 'confirm',
      danger: true,
      title: t('Удалить доступ'),
      message: t('Удалить сохранённый логин и токен для {host}?', { host }),
      ok: () =>
        api.git.deleteCredential(host).then(
          () => setCreds((list) => list.filter((c) => c.host !== host)),
          AppStore.getState().fail,
        ),
    });

  return (
    <div className="git-access">
      <SectionHeading>GitHub</SectionHeading>
      <div className="git-access-row">
        <SecretField
          aria-label={t('Токен GitHub')}
          placeholder={hasToken ? t('Новый токен для замены') : 'ghp_… / github_pat_…'}
          value={token}
          onChange={setToken}
          onKeyDown={onEnter(saveToken)}
        />
        <Button variant="primary" disabled={token.trim() === '' || working} onClick={saveToken}>
          {t('Сохранить токен')}
        </Button>
        {hasToken && (
          <Button disabled={working} onClick={() => void setGitHubToken('')}>
            {t('Удалить')}
          </Button>
        )}
      </div>
      <p className="hint">
        {hasToken ? t('Токен сохранён.') : t('Токен не задан.')}{' '}
        {t('Нужен для clone / pull / push приватных репозиториев по HTTPS (права Contents: Read and write).')}
      </p>

      <SectionHeading
        tools={
          <Button
            height={24}
            icon={<Plus size={13} />}
            onClick={() => AppStore.getState().openDialog({ kind: 'gitAuth', host: '', message: '' })}
          >
            {t('Добавить')}
          </Button>
        }
      >
        {t('Другие Git-серверы')}
      </SectionHeading>
      {creds.length === 0 ? (
        <p className="hint">
          {t('Нет сохранённых. GitLab, Gitea, Bitbucket и свои серверы: приложение само спросит логин и токен, когда сервер потребует авторизацию.')}
        </p>
      ) : (
        <div className="git-creds">
          {creds.map((c) => (
            <div key={c.host} className="git-cred">
              <span className="git-cred-host mono">{c.host}</span>
              <span className="git-cred-user">{c.user || '—'}</span>
              <IconButton title={t('Удалить доступ')} height={24} onClick={() => askRemove(c.host)}>
                <Trash2 size={13} />
              </IconButton>
            </div>
          ))}
        </div>
      )}
      <p className="hint git-access-note">{t('Токены хранятся в системном хранилище паролей и передаются только своему серверу.')}</p>
    </div>
  );
}
