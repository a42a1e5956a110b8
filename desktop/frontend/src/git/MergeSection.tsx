// A merge in progress, or conflicts left by restoring stashed changes: the conflicted files and
// the way to finish or abort.

import clsx from 'clsx';
import { GitMerge } from 'lucide-react';
import { AppApi as api } from '../core/api';
import { AppStore, useApp } from '../core/store';
import type { GitStatus } from '../core/types';
import { t, tp } from '../i18n';
import { Button } from '../frame/controls';
import { ops, run } from './operations';
import { StatusLetter } from './StatusLetter';

function askAbort(status: GitStatus) {
  const into = status.mergeInto;
  AppStore.getState().openDialog({
    kind: 'confirm',
    danger: true,
    title: t('Отменить слияние'),
    okLabel: t('Отменить слияние'),
    message: into
      ? t('Вернуть {target} в состояние до слияния и вернуться в «{back}»? Решения конфликтов будут потеряны.', { target: into.target, back: into.back })
      : t('Вернуть ветку в состояние до слияния? Решения конфликтов будут потеряны.'),
    ok: () => {
      void run(ops.abortMerge, () => api.git.abortMerge());
      AppStore.getState().setView(null);
    },
  });
}

export function MergeSection({ status }: { status: GitStatus }) {
  const busy = useApp((s) => s.gitBusy !== null);
  const openPath = useApp((s) => (s.view?.kind === 'conflict' ? s.view.path : null));
  const setView = useApp((s) => s.setView);
  const into = status.mergeInto;
  const conflicts = status.conflicts;
  const title = into
    ? t('Слияние «{back}» в {target}', { back: into.back, target: into.target })
    : status.merging
      ? t('Идёт слияние')
      : t('Конфликты после возврата отложенных изменений');

  return (
    <section className={clsx('git-merge', conflicts.length > 0 && 'has-conflicts')}>
      <div className="git-merge-title">
        <GitMerge size={14} />
        <span>{title}</span>
      </div>
      {status.mergeMsg && <div className="git-merge-msg">{status.mergeMsg}</div>}
      {conflicts.length > 0 ? (
        <>
          <div className="git-merge-text">
            {tp(
              conflicts.length,
              '{n} конфликт — нажмите на файл, чтобы решить.|{n} конфликта — нажмите на файл, чтобы решить.|{n} конфликтов — нажмите на файл, чтобы решить.',
            )}
          </div>
          {conflicts.map((c) => (
            <button
              key={c.path}
              type="button"
              className={clsx('git-file git-conflict', openPath === c.path && 'active')}
              data-path={c.path}
              title={c.path}
              onClick={() => setView({ kind: 'conflict', path: c.path })}
            >
              <span className="git-file-name">{c.relPath || c.path}</span>
              <StatusLetter status="U" />
            </button>
          ))}
        </>
      ) : (
        <div className="git-merge-text ok">{t('Все конфликты решены.')}</div>
      )}
      {status.merging ? (
        <div className="git-merge-buttons">
          <Button
            variant="primary"
            disabled={busy || conflicts.length > 0}
            title={into ? t('Закоммитить слияние, отправить {target} и вернуться в «{back}»', { target: into.target, back: into.back }) : t('Закоммитить слияние')}
            onClick={() => void run(ops.continueMerge, () => api.git.continueMerge())}
          >
            {t('Завершить слияние')}
          </Button>
          <Button disabled={busy} onClick={() => askAbort(status)}>
            {t('Отменить')}
          </Button>
        </div>
      ) : (
        conflicts.length > 0 && <div className="git-note">{t('Решите конфликты и сделайте обычный коммит.')}</div>
      )}
    </section>
  );
}
