// A login and token for one Git server, asked for when the server refused a command (which then
// runs again) or added from the settings. The token goes only to the application object.

import { useState } from 'react';
import { AppApi as api } from '../core/api';
import { AppStore } from '../core/store';
import { t } from '../i18n';
import { Field, FormRow } from '../frame/controls';
import { DialogFrame } from '../frame/dialogs/DialogFrame';
import { DialogButtons } from './DialogButtons';
import type { DialogProps } from '../frame/registry';
import { onEnter } from './keys';
import { hostHelp } from './rules';
import { SecretField } from '../auth/SecretField';

export function GitAuthDialog({ dialog, close }: DialogProps<'gitAuth'>) {
  const [server, setServer] = useState(dialog.host ?? '');
  const [login, setLogin] = useState('');
  const [token, setToken] = useState('');
  const [saving, setSaving] = useState(false);
  const ready = !saving && server.trim() !== '' && token.trim() !== '';
  const help = hostHelp(server);
  const hostGiven = !!dialog.host;

  const save = async () => {
    if (!ready) return;
    const s = AppStore.getState();
    const host = server.trim();
    setSaving(true);
    try {
      await api.git.setCredential(host, login.trim(), token);
    } catch (err) {
      setSaving(false);
      s.fail(err);
      return;
    }
    close();
    s.toast(t('Доступ к {host} сохранён', { host }));
    await dialog.retry?.();
  };

  return (
    <DialogFrame
      title={t('Доступ к Git-серверу')}
      size="md"
      busy={saving}
      onClose={close}
      footer={
        <DialogButtons label={dialog.retry ? t('Сохранить и повторить') : t('Сохранить')} ready={ready} busy={saving} cancel={close} ok={() => void save()} />
      }
    >
      <div className="git-form">
        {dialog.message && <pre className="git-message git-message-box">{dialog.message}</pre>}
        <FormRow label={t('Сервер')}>
          <Field
            data-autofocus={hostGiven ? undefined : true}
            className="mono"
            placeholder="git.company.com"
            value={server}
            onChange={(e) => setServer(e.target.value)}
            onKeyDown={onEnter(() => void save())}
          />
        </FormRow>
        <FormRow label={t('Логин')}>
          <Field
            data-autofocus={hostGiven ? true : undefined}
            placeholder="username"
            value={login}
            onChange={(e) => setLogin(e.target.value)}
            onKeyDown={onEnter(() => void save())}
          />
        </FormRow>
        <FormRow label={t('Токен или пароль')}>
          <SecretField value={token} onChange={setToken} onKeyDown={onEnter(() => void save())} />
        </FormRow>
        <div className="git-help">
          <p>
            {help.service && <strong>{help.service}: </strong>}
            {t(help.text)}
          </p>
          <p className="hint">{t('Токен хранится в системном хранилище паролей и используется только для этого сервера.')}</p>
        </div>
      </div>
    </DialogFrame>
  );
}
