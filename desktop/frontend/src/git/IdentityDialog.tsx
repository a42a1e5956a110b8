// The name and e-mail Git signs commits with, for this repository only.

import { useState } from 'react';
import { AppApi as api } from '../core/api';
import { AppStore } from '../core/store';
import { t } from '../i18n';
import { Field, FormRow } from '../frame/controls';
import { DialogFrame } from '../frame/dialogs/DialogFrame';
import { DialogButtons } from './DialogButtons';
import type { DialogProps } from '../frame/registry';
import { onEnter } from './keys';
import { isEmail } from './rules';

export function IdentityDialog({ dialog, close }: DialogProps<'identity'>) {
  const status = AppStore.getState().git?.status;
  const [name, setName] = useState(status?.userName ?? '');
  const [email, setEmail] = useState(status?.userEmail ?? '');
  const [saving, setSaving] = useState(false);
  const valid = name.trim() !== '' && isEmail(email);

  const save = async () => {
    if (!valid || saving) return;
    const s = AppStore.getState();
    setSaving(true);
    try {
      await api.git.setIdentity(name.trim(), email.trim());
    } catch (err) {
      setSaving(false);
      s.fail(err);
      return;
    }
    close();
    await s.refreshGit();
    dialog.retry?.();
  };

  return (
    <DialogFrame
      title={t('Автор коммитов')}
      busy={saving}
      onClose={close}
      footer={<DialogButtons label={t('Сохранить')} ready={valid} busy={saving} cancel={close} ok={() => void save()} />}
    >
      <div className="git-form">
        <p className="git-lead">{t('Git подписывает каждый коммит именем и e-mail. Они сохранятся только для этого репозитория.')}</p>
        <FormRow label={t('Имя')}>
          <Field data-autofocus placeholder={t('Имя Фамилия')} value={name} onChange={(e) => setName(e.target.value)} onKeyDown={onEnter(() => void save())} />
        </FormRow>
        <FormRow label={t('E-mail')}>
          <Field type="email" placeholder="name@example.com" value={email} onChange={(e) => setEmail(e.target.value)} onKeyDown={onEnter(() => void save())} />
        </FormRow>
      </div>
    </DialogFrame>
  );
}
