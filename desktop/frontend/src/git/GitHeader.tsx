// The panel's head: the branch with its menu, fetch, pull and push, the other remotes, the line
// of unsent and new commits, and the pull-request link.

import { useState, type MouseEvent } from 'react';
import { ArrowDown, ArrowUp, ChevronDown, ChevronsUpDown, GitBranch, GitPullRequest, RefreshCw } from 'lucide-react';
import { AppApi as api } from '../core/api';
import { openExternal } from '../core/external';
import { useApp } from '../core/store';
import type { GitState, GitStatus } from '../core/types';
import { t, tp } from '../i18n';
import { Button, IconButton } from '../frame/controls';
import { openContextMenu, type MenuEntry } from '../frame/menu';
import { BranchMenu } from './BranchMenu';
import { ops, pull, push, run } from './operations';
import { isPublished, isWebAddress, mainBranch, mainRemoteName } from './rules';

function openPullRequest(branch: string) {
  api.git.pullRequestURL(branch).then(
    (address) => {
      if (address && isWebAddress(address)) openExternal(address);
    },
    () => {},
  );
}

export function GitHeader({ git, status }: { git: GitState; status: GitStatus }) {
  const busy = useApp((s) => s.gitBusy !== null);
  const openDialog = useApp((s) => s.openDialog);
  const [menu, setMenu] = useState(false);
  const remoteName = mainRemoteName(status);
  const hasRemote = status.remote !== '';
  const published = isPublished(status, git.branches);
  const remotes = status.remotes ?? [];
  const blocked = busy || status.merging || status.detached;
  const upstream = status.upstream || `${remoteName}/${status.branch}`;

  const otherRemotes = (e: MouseEvent<HTMLButtonElement>) => {
    const box = e.currentTarget.getBoundingClientRect();
    const items: MenuEntry[] = [
      ...remotes.map((r) => ({
        label: r.name === remoteName ? t('Отправить в {name} (основной)', { name: r.name }) : t('Отправить в {name}', { name: r.name }),
        onClick: () => void run(ops.pushTo, () => api.git.pushTo(r.name), { name: r.name }),
      })),
      'separator',
      {
        label: t('Отправить во все ({n})', { n: remotes.length }),
        onClick: () => void run(ops.pushAll, () => api.git.pushTo('*')),
      },
      'separator',
      { label: t('Удалённые репозитории…'), onClick: () => openDialog({ kind: 'remotes' }) },
    ];
    openContextMenu({ clientX: box.left, clientY: box.bottom + 2 }, items);
  };

  const showPullRequest =
    !!status.upstream && status.ahead === 0 && status.branch !== mainBranch(git.branches) && !!status.webUrl && !status.detached;

  return (
    <div className="git-header">
      <div className="git-header-row">
        <div className="git-branch-anchor">
          <button
            type="button"
            className="git-branch-btn"
            disabled={status.merging}
            title={status.merging ? t('Во время слияния ветку менять нельзя') : t('Сменить ветку')}
            aria-haspopup="listbox"
            aria-expanded={menu}
            onClick={() => setMenu((open) => !open)}
          >
            <GitBranch size={14} />
            <span className="git-branch-name">{status.detached ? t('(без ветки)') : status.branch}</span>
            <ChevronDown size={13} className="git-branch-chevron" />
          </button>
          {menu && <BranchMenu git={git} status={status} close={() => setMenu(false)} />}
        </div>
        <IconButton
          title={t('Проверить сервер на новые коммиты (fetch)')}
          disabled={busy || !hasRemote}
          onClick={() => void run(ops.fetch, () => api.git.fetch())}
        >
          <RefreshCw size={14} />
        </IconButton>
      </div>

      {!hasRemote ? (
        <div className="git-header-row git-offline">
          <span className="git-muted">{t('Не подключён к серверу')}</span>
          <Button height={24} onClick={() => openDialog({ kind: 'remote' })}>
            {t('Подключить')}
          </Button>
        </div>
      ) : (
        <>
          <div className="git-header-row git-sync">
            <Button
              height={28}
              icon={<ArrowDown size={14} />}
              disabled={blocked || !published}
              title={published ? t('Получить изменения из {upstream} (git pull)', { upstream }) : t('Ветки ещё нет на сервере — сначала опубликуйте её')}
              onClick={() => void pull()}
            >
              <span className="git-sync-label">{t('git::Получить')}</span>
              {status.behind > 0 && <span className="git-count">{status.behind}</span>}
            </Button>
            <Button
              height={28}
              variant={status.ahead > 0 || !status.upstream ? 'primary' : 'default'}
              icon={<ArrowUp size={14} />}
              disabled={blocked || (!!status.upstream && status.ahead === 0)}
              title={status.upstream ? t('Отправить коммиты в {upstream} (git push)', { upstream: status.upstream }) : t('Создать ветку на сервере и отправить коммиты')}
              onClick={() => void push()}
            >
              <span className="git-sync-label">{status.upstream ? t('git::Отправить') : t('Опубликовать')}</span>
              {status.ahead > 0 && <span className="git-count">{status.ahead}</span>}
            </Button>
            {remotes.length > 1 && (
              <IconButton title={t('Отправить в другой удалённый репозиторий')} disabled={blocked} onClick={otherRemotes}>
                <ChevronsUpDown size={14} />
              </IconButton>
            )}
          </div>
          {(status.ahead > 0 || status.behind > 0) && (
            <div className="git-ahead">
              {status.ahead > 0 && <span>{tp(status.ahead, '{n} коммит не отправлен|{n} коммита не отправлены|{n} коммитов не отправлено')}</span>}
              {status.behind > 0 && <span>{tp(status.behind, '{n} новый на сервере|{n} новых на сервере|{n} новых на сервере')}</span>}
              {status.ahead > 0 && status.behind > 0 && <span className="git-warn-text">{t('Сначала получите изменения, потом отправляйте.')}</span>}
            </div>
          )}
          {showPullRequest && (
            <button type="button" className="link git-pr" onClick={() => openPullRequest(status.branch)}>
              <GitPullRequest size={13} />
              {t('Создать Pull Request')}
            </button>
          )}
        </>
      )}
    </div>
  );
}
