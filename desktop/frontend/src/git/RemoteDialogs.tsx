// Connecting the repository to a server, and managing its remotes. Addresses arrive with any
// password in them masked; the form sends back what it shows and adds nothing.

import { useState, type KeyboardEvent } from 'react';
import { Check, Pencil, Trash2, X } from 'lucide-react';
import { AppApi as api } from '../core/api';
import { AppStore, useApp } from '../core/store';
import { t } from '../i18n';
import { Button, Field, IconButton } from '../frame/controls';
import { DialogFrame } from '../frame/dialogs/DialogFrame';
import { DialogButtons } from './DialogButtons';
import type { DialogProps } from '../frame/registry';
import { onEnter } from './keys';
import { ops, run } from './operations';
import { isRemoteAddress, isRemotesAddress, isValidRemoteName, mainRemoteName } from './rules';

const ADDRESS_EXAMPLE = 'https://github.com/team/api.git';

export function RemoteDialog({ dialog, close }: DialogProps<'remote'>) {
  const status = AppStore.getState().git?.status;
  const [address, setAddress] = useState(status?.remote ?? '');
  const valid = isRemoteAddress(address);
  const title = dialog.init
    ? t('Создать репозиторий и подключить к серверу')
    : status?.remote
      ? t('Адрес сервера (origin)')
      : t('Подключить к серверу');

  const connect = () => {
    if (!valid) return;
    const trimmed = address.trim();
    close();
    void run(ops.connect, async () => {
      if (dialog.init) await api.git.init();
      await api.git.addRemote(trimmed);
    });
  };

  return (
    <DialogFrame
      title={title}
      size="md"
      onClose={close}
      footer={<DialogButtons label={t('Подключить')} ready={valid} cancel={close} ok={connect} />}
    >
      <div className="git-form">
        <p className="git-lead">
          {t('Вставьте адрес репозитория на GitHub, GitLab или своём сервере. Если там уже есть файлы, они объединятся с вашими.')}
        </p>
        <Field
          data-autofocus
          className="mono"
          aria-label={t('Адрес репозитория')}
          placeholder={ADDRESS_EXAMPLE}
          value={address}
          onChange={(e) => setAddress(e.target.value)}
          onKeyDown={onEnter(connect)}
        />
        <p className="hint">{t('Адрес сохранится как origin. Логин и токен приложение спросит при первой отправке.')}</p>
      </div>
    </DialogFrame>
  );
}

interface Remote {
  name: string;
  url: string;
}

function RemoteRow({ remote, main, others, busy }: { remote: Remote; main: boolean; others: string[]; busy: boolean }) {
  const [editing, setEditing] = useState(false);
  const [name, setName] = useState(remote.name);
  const [address, setAddress] = useState(remote.url);
  const ok = isValidRemoteName(name) && !others.includes(name) && isRemotesAddress(address);

  const edit = () => {
    setName(remote.name);
    setAddress(remote.url);
    setEditing(true);
  };
  const save = async () => {
    if (!ok || busy) return;
    const trimmed = address.trim();
    const done = await run(
      ops.saveRemote,
      async () => {
        if (name !== remote.name) await api.git.renameRemote(remote.name, name);
        if (trimmed !== remote.url) await api.git.setRemote(name, trimmed);
      },
      { name },
    );
    if (done) setEditing(false);
  };
  const remove = () =>
    AppStore.getState().openDialog({
      kind: 'confirm',
      danger: true,
      title: t('Удалить {name}', { name: remote.name }),
      okLabel: t('Удалить'),
      message: t('Удалённый репозиторий {name} будет отключён от коллекции. Сам репозиторий на сервере и ваши коммиты останутся.', {
        name: remote.name,
      }),
      ok: () => void run(ops.removeRemote, () => api.git.removeRemote(remote.name), { name: remote.name }),
    });

  if (editing) {
    const keys = (e: KeyboardEvent<HTMLInputElement>) => {
      if (e.key === 'Escape') {
        // Leaves edit mode only; the dialog stays.
        e.preventDefault();
        setEditing(false);
        return;
      }
      onEnter(() => void save())(e);
    };
    return (
      <div className="git-remote editing">
        <Field height={28} className="git-remote-name-field" aria-label={t('Имя')} value={name} autoFocus onChange={(e) => setName(e.target.value.trim())} onKeyDown={keys} />
        <Field height={28} className="mono" aria-label={t('Адрес репозитория')} value={address} onChange={(e) => setAddress(e.target.value)} onKeyDown={keys} />
        <IconButton title={t('Сохранить')} disabled={!ok || busy} onClick={() => void save()}>
          <Check size={15} />
        </IconButton>
        <IconButton title={t('Отмена')} onClick={() => setEditing(false)}>
          <X size={15} />
        </IconButton>
      </div>
    );
  }
  return (
    <div className="git-remote">
      <span className="git-remote-name">{remote.name}</span>
      {main && <span className="git-remote-main">{t('основной')}</span>}
      <span className="git-remote-url mono" title={remote.url}>
        {remote.url}
      </span>
      <IconButton title={t('Изменить')} height={24} disabled={busy} onClick={edit}>
        <Pencil size={13} />
      </IconButton>
      <IconButton title={t('Удалить')} height={24} disabled={busy} onClick={remove}>
        <Trash2 size={13} />
      </IconButton>
    </div>
  );
}

export function RemotesDialog({ close }: DialogProps<'remotes'>) {
  const status = useApp((s) => s.git?.status ?? null);
  const busy = useApp((s) => s.gitBusy !== null);
  const remotes = status?.remotes ?? [];
  const main = mainRemoteName(status);
  const [name, setName] = useState(remotes.length === 0 ? 'origin' : '');
  const [address, setAddress] = useState('');
  const taken = remotes.some((r) => r.name === name);
  const nameOk = isValidRemoteName(name) && !taken;
  const ok = nameOk && isRemotesAddress(address);

  const add = async () => {
    if (!ok || busy) return;
    const done = await run(ops.addRemote, () => api.git.setRemote(name, address.trim()), { name });
    if (done) {
      setName('');
      setAddress('');
    }
  };

  return (
    <DialogFrame title={t('Удалённые репозитории')} size="lg" onClose={close} footer={<Button onClick={close}>{t('Закрыть')}</Button>}>
      <div className="git-form">
        <p className="git-lead">
          {t(
            'Получение и отправка идут через основной репозиторий: тот, с которым связана текущая ветка. В другие можно отправить из меню рядом с кнопкой «Отправить», их ветки видны в списке веток.',
          )}
        </p>
        <div className="git-remotes">
          {remotes.length === 0 && <div className="git-empty">{t('Удалённых репозиториев нет')}</div>}
          {remotes.map((r) => (
            <RemoteRow
              key={r.name}
              remote={r}
              main={r.name === main}
              busy={busy}
              others={remotes.filter((x) => x.name !== r.name).map((x) => x.name)}
            />
          ))}
        </div>
        <div className="git-remote-add">
          <Field
            height={28}
            className="git-remote-name-field"
            aria-label={t('Имя')}
            placeholder={t('имя, напр. github')}
            value={name}
            onChange={(e) => setName(e.target.value.trim())}
          />
          <Field
            height={28}
            className="mono"
            aria-label={t('Адрес репозитория')}
            placeholder={ADDRESS_EXAMPLE}
            value={address}
            onChange={(e) => setAddress(e.target.value)}
            onKeyDown={onEnter(() => void add())}
          />
          <Button height={28} disabled={!ok || busy} onClick={() => void add()}>
            {t('Добавить')}
          </Button>
        </div>
        {name !== '' && !nameOk && (
          <div className="git-field-error">{taken ? t('Такое имя уже есть') : t('Имя: латиница, цифры, «-», «_», «.»')}</div>
        )}
      </div>
    </DialogFrame>
  );
}
