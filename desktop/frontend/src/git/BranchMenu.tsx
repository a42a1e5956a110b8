// The drop-down under the branch button: search, a new branch, the local and the remote branches.
// A press outside it or Escape closes it.

import { useEffect, useRef, useState } from 'react';
import clsx from 'clsx';
import { Check, GitBranch, Plus, Trash2 } from 'lucide-react';
import { AppApi as api } from '../core/api';
import { AppStore } from '../core/store';
import type { GitState, GitStatus } from '../core/types';
import { t } from '../i18n';
import { Field, IconButton } from '../frame/controls';
import { ops, run } from './operations';
import { mainBranch, relativeTime, remoteBranchesShown } from './rules';

type Branch = GitState['branches'][number];

function switchTo(name: string, status: GitStatus) {
  const checkout = () => run(ops.checkout, () => api.git.checkout(name));
  if (status.changes.length === 0) {
    void checkout();
    return;
  }
  AppStore.getState().openDialog({
    kind: 'confirm',
    title: t('Есть незакоммиченные изменения'),
    message: t('Перенести изменения в ветку «{name}» или отложить их (stash) и вернуть позже?', { name }),
    okLabel: t('Перенести'),
    ok: () => void checkout(),
    alt: {
      label: t('Отложить и переключить'),
      onClick: () =>
        void run(ops.stashAndCheckout, async () => {
          await api.git.stash(t('Перед переходом в {name}', { name }));
          await api.git.checkout(name);
        }),
    },
  });
}

function askDelete(name: string) {
  AppStore.getState().openDialog({
    kind: 'confirm',
    danger: true,
    title: t('Удалить ветку'),
    message: t('Удалить локальную ветку «{name}»? На сервере она останется.', { name }),
    ok: () => void run(ops.deleteBranch, () => api.git.deleteBranch(name, false)),
  });
}

export function BranchMenu({ git, status, close }: { git: GitState; status: GitStatus; close: () => void }) {
  const box = useRef<HTMLDivElement>(null);
  const [query, setQuery] = useState('');

  useEffect(() => {
    const onPress = (e: MouseEvent) => {
      // The branch button toggles the menu itself.
      const anchor = box.current?.parentElement;
      if (anchor && !anchor.contains(e.target as Node)) close();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.defaultPrevented) return;
      // Ahead of the window's shortcuts, which would close the view behind the menu.
      e.preventDefault();
      box.current?.parentElement?.querySelector<HTMLButtonElement>('.git-branch-btn')?.focus();
      close();
    };
    document.addEventListener('mousedown', onPress, true);
    window.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('mousedown', onPress, true);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [close]);

  const needle = query.trim().toLowerCase();
  const matches = (b: Branch) => b.name.toLowerCase().includes(needle);
  const locals = git.branches.filter((b) => !b.remote && matches(b));
  const remotes = remoteBranchesShown(git.branches).filter(matches);
  const main = mainBranch(git.branches);
  const current = status.detached ? '' : status.branch;

  const pick = (name: string) => {
    if (name === current) return;
    close();
    switchTo(name, status);
  };

  const row = (b: Branch, deletable: boolean) => {
    const isCurrent = !b.remote && b.name === current;
    return (
      <div key={b.name} className={clsx('git-menu-row', isCurrent && 'current')}>
        <button type="button" className="git-menu-item" onClick={() => pick(b.name)}>
          {isCurrent ? <Check size={13} className="git-menu-mark" /> : <GitBranch size={13} className="git-menu-mark dim" />}
          <span className="git-menu-name">{b.name}</span>
          {!isCurrent && (b.time ?? 0) > 0 && <span className="git-menu-time">{relativeTime(b.time!)}</span>}
        </button>
        {deletable && (
          <IconButton
            title={t('Удалить ветку')}
            height={24}
            className="git-menu-delete"
            onClick={() => {
              close();
              askDelete(b.name);
            }}
          >
            <Trash2 size={13} />
          </IconButton>
        )}
      </div>
    );
  };

  return (
    <div ref={box} className="git-menu" role="dialog" aria-label={t('Сменить ветку')}>
      <div className="git-menu-search">
        <Field height={28} autoFocus placeholder={t('Поиск ветки')} value={query} onChange={(e) => setQuery(e.target.value)} />
      </div>
      <button
        type="button"
        className="git-menu-item git-menu-new"
        onClick={() => {
          close();
          AppStore.getState().openDialog({ kind: 'branch', from: status.branch });
        }}
      >
        <Plus size={13} className="git-menu-mark" />
        <span className="git-menu-name">{t('Новая ветка…')}</span>
      </button>
      <div className="git-menu-lists">
        {locals.length > 0 && (
          <>
            <div className="git-menu-heading">{t('Локальные')}</div>
            {locals.map((b) => row(b, b.name !== current && b.name !== main))}
          </>
        )}
        {remotes.length > 0 && (
          <>
            <div className="git-menu-heading">{t('На сервере')}</div>
            {remotes.map((b) => row(b, false))}
          </>
        )}
      </div>
    </div>
  );
}
