// A new branch from the current one or from the main branch; it becomes the current branch.

import { useState } from 'react';
import { AppApi as api } from '../core/api';
import { AppStore } from '../core/store';
import { t } from '../i18n';
import { Field, FormRow, Select } from '../frame/controls';
import { DialogFrame } from '../frame/dialogs/DialogFrame';
import { DialogButtons } from './DialogButtons';
import type { DialogProps } from '../frame/registry';
import { onEnter } from './keys';
import { ops, run } from './operations';
import { branchInput, isValidBranchName, mainBranch } from './rules';

export function BranchDialog({ dialog, close }: DialogProps<'branch'>) {
  const branches = AppStore.getState().git?.branches ?? [];
  const from = dialog.from ?? '';
  const main = mainBranch(branches);
  const [name, setName] = useState('');
  const [start, setStart] = useState('');
  const exists = branches.some((b) => !b.remote && b.name === name);
  const valid = isValidBranchName(name);
  const ok = valid && !exists;

  const create = () => {
    if (!ok) return;
    close();
    void run(ops.createBranch, () => api.git.createBranch(name, start), { name });
  };

  return (
    <DialogFrame
      title={t('Новая ветка')}
      onClose={close}
      footer={<DialogButtons label={t('Создать')} ready={ok} cancel={close} ok={create} />}
    >
      <div className="git-form">
        <FormRow label={t('Название')}>
          <Field
            data-autofocus
            className="mono"
            placeholder="dev, feature/users-api…"
            value={name}
            aria-invalid={name !== '' && !ok}
            onChange={(e) => setName(branchInput(e.target.value))}
            onKeyDown={onEnter(create)}
          />
          {name !== '' && !ok && <div className="git-field-error">{exists ? t('Такая ветка уже есть') : t('Недопустимое имя ветки')}</div>}
        </FormRow>
        <FormRow label={t('Создать от')}>
          <Select value={start} onChange={(e) => setStart(e.target.value)} onKeyDown={onEnter(create)}>
            <option value="">{t('{branch} (текущая)', { branch: from })}</option>
            {main && main !== from && <option value={main}>{main}</option>}
          </Select>
        </FormRow>
        <p className="hint">{t('Ветка сразу станет текущей. Незакоммиченные изменения перейдут в неё.')}</p>
      </div>
    </DialogFrame>
  );
}
