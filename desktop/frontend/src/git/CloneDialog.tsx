// Cloning a team's repository into a chosen folder and opening the collection found in it. When
// the server asks for a login, the access dialog takes it and clones again.

import { useEffect, useRef, useState } from 'react';
import { FolderOpen } from 'lucide-react';
import { AppApi as api } from '../core/api';
import { errorText } from '../core/bridge';
import { AppStore } from '../core/store';
import { t } from '../i18n';
import { Alert, Field, FormRow, IconButton } from '../frame/controls';
import { DialogFrame } from '../frame/dialogs/DialogFrame';
import { DialogButtons } from './DialogButtons';
import type { DialogProps } from '../frame/registry';
import { onEnter } from './keys';
import { authFailure, clonePreview } from './rules';

/** Clones and opens; a refused login asks again, each time saying the last one was refused. */
function cloneAfterLogin(address: string, folder: string): () => Promise<void> {
  const retry = async () => {
    const s = AppStore.getState();
    try {
      const path = await api.git.clone(address, folder);
      s.closeDialogs('clone');
      await s.openCollectionPath(path, false);
    } catch (err) {
      const auth = authFailure(errorText(err));
      if (auth) s.openDialog({ kind: 'gitAuth', host: auth.host, message: `${t('Сервер отклонил логин или токен.')} ${auth.message}`, retry });
      else s.fail(err);
    }
  };
  return retry;
}

export function CloneDialog({ close }: DialogProps<'clone'>) {
  const [address, setAddress] = useState('');
  const [folder, setFolder] = useState('');
  // A folder picked before the settings answered is kept.
  const picked = useRef(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const trimmed = address.trim();
  const ready = !busy && trimmed !== '' && folder !== '';

  useEffect(() => {
    let live = true;
    api.getConfig().then(
      (config) => {
        if (live && !picked.current && config.baseDir) setFolder(config.baseDir);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const pick = async () => {
    try {
      const dir = await api.pickDirectory(t('Куда клонировать'));
      if (dir) {
        picked.current = true;
        setFolder(dir);
      }
    } catch (err) {
      AppStore.getState().fail(err);
    }
  };

  const clone = async () => {
    if (!ready) return;
    const s = AppStore.getState();
    setError('');
    setBusy(true);
    try {
      const path = await api.git.clone(trimmed, folder);
      close();
      await s.openCollectionPath(path, false);
    } catch (err) {
      const text = errorText(err);
      const auth = authFailure(text);
      if (auth) s.openDialog({ kind: 'gitAuth', host: auth.host, message: auth.message, retry: cloneAfterLogin(trimmed, folder) });
      else setError(text);
    } finally {
      setBusy(false);
    }
  };

  return (
    <DialogFrame
      title={t('Клонировать репозиторий')}
      size="md"
      busy={busy}
      onClose={close}
      footer={<DialogButtons label={busy ? t('Клонирование…') : t('Клонировать')} ready={ready} busy={busy} cancel={close} ok={() => void clone()} />}
    >
      <div className="git-form">
        <FormRow label={t('Адрес репозитория')}>
          <Field
            data-autofocus
            className="mono"
            placeholder="https://github.com/team/api.git · git@github.com:team/api.git"
            value={address}
            onChange={(e) => setAddress(e.target.value)}
            onKeyDown={onEnter(() => void clone())}
          />
        </FormRow>
        <FormRow label={t('Папка')}>
          <div className="git-folder">
            <Field readOnly className="mono git-folder-field" placeholder={t('Не выбрана')} value={folder} onClick={() => void pick()} onKeyDown={onEnter(() => void clone())} />
            <IconButton title={t('Выбрать папку')} onClick={() => void pick()}>
              <FolderOpen size={15} />
            </IconButton>
          </div>
          {folder !== '' && trimmed !== '' && <div className="git-preview mono">→ {clonePreview(folder, trimmed)}</div>}
        </FormRow>
        {error && (
          <Alert tone="error" title={t('Не удалось клонировать')}>
            <pre className="git-message">{error}</pre>
          </Alert>
        )}
        <p className="hint">
          {t(
            'Если сервер попросит авторизацию (GitHub, GitLab, Gitea, Bitbucket, Azure DevOps, свой сервер), приложение спросит логин и токен и повторит клонирование. Для SSH-адресов (git@…) используется ваш SSH-ключ.',
          )}
        </p>
      </div>
    </DialogFrame>
  );
}
