// The changed files of the collection folder: one row each opens its diff; discards and stash.

import type { MouseEvent } from 'react';
import clsx from 'clsx';
import { Ellipsis, Undo2 } from 'lucide-react';
import { AppApi as api } from '../core/api';
import { AppStore, useApp } from '../core/store';
import type { GitChange, GitStatus } from '../core/types';
import { t, tp } from '../i18n';
import { CountBadge, IconButton, SectionHeading } from '../frame/controls';
import { openContextMenu, type MenuEntry } from '../frame/menu';
import { ops, run } from './operations';
import { splitPath } from './rules';
import { StatusLetter } from './StatusLetter';

function askDiscard(change: GitChange) {
  const path = change.relPath || change.path;
  const isNew = change.status === '?' || change.status === 'A';
  AppStore.getState().openDialog({
    kind: 'confirm',
    danger: true,
    title: t('Отменить изменения'),
    okLabel: t('Отменить изменения'),
    message: isNew
      ? t('Удалить новый файл «{path}»?', { path })
      : t('Вернуть «{path}» к последнему коммиту? Правки будут потеряны.', { path }),
    ok: () => void run(ops.discard, () => api.git.discard(change.path)),
  });
}

function askDiscardAll(count: number) {
  AppStore.getState().openDialog({
    kind: 'confirm',
    danger: true,
    title: t('Отменить все изменения'),
    okLabel: t('Отменить всё'),
    message: tp(
      count,
      '{n} файл вернётся к последнему коммиту, новые файлы будут удалены. Это нельзя отменить.|{n} файла вернутся к последнему коммиту, новые файлы будут удалены. Это нельзя отменить.|{n} файлов вернутся к последнему коммиту, новые файлы будут удалены. Это нельзя отменить.',
    ),
    ok: () => void run(ops.discardAll, () => api.git.discardAll()),
  });
}

function ChangeRow({ change }: { change: GitChange }) {
  const open = useApp((s) => s.view?.kind === 'diff' && !s.view.commit && s.view.path === change.path);
  const setView = useApp((s) => s.setView);
  const shown = change.relPath || change.path;
  const { name, folder } = splitPath(shown);
  const show = () => setView({ kind: 'diff', path: change.path });
  return (
    <div
      role="button"
      tabIndex={0}
      className={clsx('git-file', open && 'active')}
      title={change.origPath ? `${change.path}\n← ${change.origPath}` : change.path}
      data-path={change.path}
      onClick={show}
      onKeyDown={(e) => {
        if (e.key === 'Enter' && e.target === e.currentTarget) {
          e.preventDefault();
          show();
        }
      }}
    >
      <span className="git-file-name">{name}</span>
      {folder && <span className="git-file-folder">{folder}</span>}
      <IconButton
        title={t('Отменить изменения')}
        height={24}
        className="git-file-action"
        onClick={(e) => {
          e.stopPropagation();
          askDiscard(change);
        }}
      >
        <Undo2 size={13} />
      </IconButton>
      <StatusLetter status={change.status} />
    </div>
  );
}

export function Changes({ status }: { status: GitStatus }) {
  const openDialog = useApp((s) => s.openDialog);
  const count = status.changes.length;
  const stashes = status.stashes ?? 0;

  const more = (e: MouseEvent<HTMLButtonElement>) => {
    const box = e.currentTarget.getBoundingClientRect();
    const items: MenuEntry[] = [
      { label: t('Отложить изменения (stash)'), disabled: count === 0, onClick: () => void run(ops.stash, () => api.git.stash('')) },
      {
        label: stashes > 0 ? t('Вернуть отложенные ({n})', { n: stashes }) : t('Вернуть отложенные'),
        disabled: stashes === 0,
        onClick: () => void run(ops.stashPop, () => api.git.stashPop()),
      },
      'separator',
      status.remote
        ? { label: t('Удалённые репозитории…'), onClick: () => openDialog({ kind: 'remotes' }) }
        : { label: t('Подключить к серверу…'), onClick: () => openDialog({ kind: 'remote' }) },
      'separator',
      { label: t('Отменить все изменения…'), danger: true, disabled: count === 0, onClick: () => askDiscardAll(count) },
    ];
    openContextMenu({ clientX: box.right - 220, clientY: box.bottom + 2 }, items);
  };

  return (
    <section className="git-section">
      <SectionHeading
        tools={
          <IconButton title={t('Ещё')} height={24} onClick={more}>
            <Ellipsis size={15} />
          </IconButton>
        }
      >
        {t('Изменения')} <CountBadge count={count} />
      </SectionHeading>
      {status.changes.map((change) => (
        <ChangeRow key={change.path} change={change} />
      ))}
      {count === 0 && !status.merging && <div className="git-empty">{t('Нет изменений')}</div>}
      {stashes > 0 && (
        <div className="git-note">
          {tp(stashes, '{n} набор изменений отложен|{n} набора изменений отложено|{n} наборов изменений отложено')}
        </div>
      )}
      {(status.otherDirty ?? 0) > 0 && (
        <div className="git-note">
          {tp(
            status.otherDirty!,
            '+ {n} изменение вне папки коллекции (коммитится из другого Git-клиента)|+ {n} изменения вне папки коллекции (коммитятся из другого Git-клиента)|+ {n} изменений вне папки коллекции (коммитятся из другого Git-клиента)',
          )}
        </div>
      )}
    </section>
  );
}
