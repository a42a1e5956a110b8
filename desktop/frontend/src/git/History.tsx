// The current branch's commits, newest first, 30 at a time; one commit can be opened to list its
// files, each of which opens its diff in that commit.

import { useEffect, useRef, useState } from 'react';
import clsx from 'clsx';
import { ChevronDown, ChevronRight, Copy } from 'lucide-react';
import { AppApi as api } from '../core/api';
import { AppStore, useApp } from '../core/store';
import { t } from '../i18n';
import { formatDateTime } from '../i18n/format';
import { Button, SectionHeading, Spinner } from '../frame/controls';
import { copyText } from '../frame/clipboard';
import { HISTORY_PAGE, relativeTime, withPage } from './rules';
import { StatusLetter } from './StatusLetter';
import type { Commit, FileChange } from './types';

function CommitFiles({ commit, files }: { commit: Commit; files: FileChange[] | undefined }) {
  const view = useApp((s) => (s.view?.kind === 'diff' && s.view.commit === commit.hash ? s.view.path : null));
  const setView = useApp((s) => s.setView);
  const copy = () => {
    const s = AppStore.getState();
    copyText(commit.hash).then(() => s.toast(t('Хеш скопирован')), s.fail);
  };
  return (
    <div className="git-commit-files">
      {files === undefined ? (
        <div className="git-loading">
          <Spinner size={13} />
        </div>
      ) : (
        files.map((f) => (
          <button
            key={f.path}
            type="button"
            className={clsx('git-file', view === f.path && 'active')}
            title={f.origPath ? `${f.path}\n← ${f.origPath}` : f.path}
            onClick={() => setView({ kind: 'diff', path: f.path, commit: commit.hash })}
          >
            <span className="git-file-name">{f.relPath || f.path}</span>
            <StatusLetter status={f.status} />
          </button>
        ))
      )}
      <Button variant="ghost" height={24} icon={<Copy size={12} />} onClick={copy}>
        {t('Копировать хеш')}
      </Button>
    </div>
  );
}

export function History() {
  const rev = useApp((s) => s.gitRev);
  const [commits, setCommits] = useState<Commit[]>([]);
  const [more, setMore] = useState(false);
  const [loading, setLoading] = useState(false);
  const [open, setOpen] = useState<string | null>(null);
  const [files, setFiles] = useState<Record<string, FileChange[]>>({});
  // Answers to an older request are dropped.
  const seq = useRef(0);

  useEffect(() => {
    const mine = ++seq.current;
    api.git.log<Commit>(HISTORY_PAGE, 0).then(
      (page) => {
        if (seq.current !== mine) return;
        const next = withPage([], page ?? []);
        setCommits(next.commits);
        setMore(next.more);
      },
      (err: unknown) => AppStore.getState().fail(err),
    );
  }, [rev]);

  const loadMore = () => {
    const mine = ++seq.current;
    setLoading(true);
    api.git
      .log<Commit>(HISTORY_PAGE, commits.length)
      .then(
        (page) => {
          if (seq.current !== mine) return;
          const next = withPage(commits, page ?? []);
          setCommits(next.commits);
          setMore(next.more);
        },
        (err: unknown) => AppStore.getState().fail(err),
      )
      .finally(() => setLoading(false));
  };

  const toggle = (hash: string) => {
    if (open === hash) {
      setOpen(null);
      return;
    }
    setOpen(hash);
    if (files[hash]) return;
    api.git.commitFiles<FileChange>(hash).then(
      (list) => setFiles((all) => ({ ...all, [hash]: list ?? [] })),
      (err: unknown) => AppStore.getState().fail(err),
    );
  };

  if (commits.length === 0) return null;
  return (
    <section className="git-section">
      <SectionHeading>{t('История')}</SectionHeading>
      {commits.map((c) => (
        <div key={c.hash} className={clsx('git-log-entry', open === c.hash && 'open')}>
          <button
            type="button"
            className="git-log-row"
            aria-expanded={open === c.hash}
            title={`${c.hash}\n${c.author} <${c.email}>\n${c.time > 0 ? formatDateTime(c.time * 1000) : ''}`}
            onClick={() => toggle(c.hash)}
          >
            {open === c.hash ? <ChevronDown size={12} className="git-log-chevron" /> : <ChevronRight size={12} className="git-log-chevron" />}
            <span className="git-log-subject">{c.subject}</span>
            <span className="git-log-meta">
              <span className="mono">{c.short}</span>
              <span>{c.author}</span>
              {c.time > 0 && <span>{relativeTime(c.time)}</span>}
            </span>
          </button>
          {open === c.hash && <CommitFiles commit={c} files={files[c.hash]} />}
        </div>
      ))}
      {more && (
        <Button variant="ghost" height={24} className="git-more" busy={loading} onClick={loadMore}>
          {t('Показать ещё')}
        </Button>
      )}
    </section>
  );
}
