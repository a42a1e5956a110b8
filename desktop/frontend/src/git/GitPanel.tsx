// The sidebar's Git tab: the repository's state and every everyday operation on it. It only reads
// the store; every change goes through `gitOp` or `refreshGit`.

import { useEffect } from 'react';
import { Download, FolderGit2, ShieldAlert } from 'lucide-react';
import { AppApi as api } from '../core/api';
import { openExternal } from '../core/external';
import { AppStore, useApp } from '../core/store';
import type { GitState, GitStatus } from '../core/types';
import { t } from '../i18n';
import { Alert, Button, Spinner } from '../frame/controls';
import { BranchMerge } from './BranchMerge';
import { Changes } from './Changes';
import { CommitBox } from './CommitBox';
import { GitHeader } from './GitHeader';
import { History } from './History';
import { MergeSection } from './MergeSection';
import { ops, run } from './operations';

const GIT_DOWNLOAD_PAGE = 'https://git-scm.com/downloads';

function NoGit() {
  return (
    <div className="git-panel git-state">
      <Download size={26} className="git-state-icon" />
      <p>{t('Git не найден на этом компьютере.')}</p>
      <Button variant="primary" onClick={() => openExternal(GIT_DOWNLOAD_PAGE)}>
        {t('Скачать Git')}
      </Button>
      <p className="hint">{t('После установки перезапустите приложение.')}</p>
    </div>
  );
}

function Untrusted({ folder }: { folder: string }) {
  const trust = () => {
    const s = AppStore.getState();
    api.git.trust(folder).then(() => s.refreshGit(), s.fail);
  };
  return (
    <div className="git-panel git-state">
      <Alert tone="warn" title={t('Папка принадлежит другому пользователю')}>
        <p>
          {t(
            'Git не работает с чужими папками без подтверждения: так он защищает от вредоносных репозиториев. Обычно это папка, созданная от имени администратора.',
          )}
        </p>
        <code className="git-path">{folder}</code>
      </Alert>
      <Button variant="primary" icon={<ShieldAlert size={14} />} onClick={trust}>
        {t('Доверять этой папке')}
      </Button>
      <p className="hint">{t('Выбор запоминается только в Corvane и не меняет ваши настройки Git.')}</p>
    </div>
  );
}

function RepoError({ text }: { text: string }) {
  return (
    <div className="git-panel git-state">
      <Alert tone="error" title={t('Git не может открыть репозиторий')}>
        <pre className="git-message">{text}</pre>
      </Alert>
      <Button onClick={() => void AppStore.getState().refreshGit()}>{t('Повторить')}</Button>
    </div>
  );
}

function NoRepo() {
  const busy = useApp((s) => s.gitBusy !== null);
  const openDialog = useApp((s) => s.openDialog);
  return (
    <div className="git-panel git-state">
      <FolderGit2 size={26} className="git-state-icon" />
      <p>
        {t('Папка коллекции ещё не в Git-репозитории. Создайте его, чтобы видеть изменения, работать в ветках и делиться коллекцией.')}
      </p>
      <Button variant="primary" disabled={busy} onClick={() => void run(ops.init, () => api.git.init())}>
        {t('Создать репозиторий')}
      </Button>
      <Button disabled={busy} onClick={() => openDialog({ kind: 'remote', init: true })}>
        {t('Создать и подключить к серверу')}
      </Button>
      <p className="hint">
        {t(
          'Сервер можно подключить и позже — кнопкой «Подключить» в панели Git. Если репозиторий с коллекцией уже есть на сервере, лучше склонировать его: закройте коллекцию → «Клонировать репозиторий».',
        )}
      </p>
      <BusyFooter />
    </div>
  );
}

function BusyFooter() {
  const busy = useApp((s) => s.gitBusy);
  if (busy === null) return null;
  return (
    <div className="git-busy" role="status">
      <Spinner size={13} />
      <span>{busy}…</span>
    </div>
  );
}

function Repository({ git, status }: { git: GitState; status: GitStatus }) {
  const openDialog = useApp((s) => s.openDialog);
  const showCommit = status.changes.length > 0 && !status.merging && status.conflicts.length === 0;
  return (
    <div className="git-panel">
      <GitHeader git={git} status={status} />
      <div className="git-scroll">
        {!status.userEmail && (
          <Alert tone="warn">
            {t('Не заданы имя и e-mail для коммитов.')}{' '}
            <button type="button" className="link" onClick={() => openDialog({ kind: 'identity', retry: () => {} })}>
              {t('Указать')}
            </button>
          </Alert>
        )}
        {status.detached && !status.rebasing && (
          <Alert tone="warn">{t('Вы не на ветке (detached HEAD). Выберите ветку в меню выше, чтобы коммитить и отправлять изменения.')}</Alert>
        )}
        {status.rebasing && (
          <Alert tone="error">
            {t('В репозитории идёт rebase, начатый вне приложения. Завершите или отмените его в терминале: git rebase --continue / --abort.')}
          </Alert>
        )}
        {(status.merging || status.conflicts.length > 0) && <MergeSection status={status} />}
        <Changes status={status} />
        {!status.merging && !status.detached && !status.initial && <BranchMerge git={git} status={status} />}
        <History />
      </div>
      {showCommit && <CommitBox status={status} />}
      <BusyFooter />
    </div>
  );
}

export function GitPanel() {
  const git = useApp((s) => s.git);
  useEffect(() => {
    void AppStore.getState().refreshGit();
  }, []);
  if (!git) {
    return (
      <div className="git-panel git-state" aria-busy>
        <Spinner size={18} />
      </div>
    );
  }
  if (!git.available) return <NoGit />;
  if (!git.isRepo && git.untrustedDir) return <Untrusted folder={git.untrustedDir} />;
  if (!git.isRepo && git.repoError) return <RepoError text={git.repoError} />;
  if (!git.isRepo || !git.status) return <NoRepo />;
  return <Repository git={git} status={git.status} />;
}
