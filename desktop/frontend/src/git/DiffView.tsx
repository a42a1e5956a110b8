// One file's change, in the working tree or in a commit: the worded summary above the two texts.

import { useEffect, useState, type ReactNode } from 'react';
import { X } from 'lucide-react';
import { AppApi as api } from '../core/api';
import { AppStore } from '../core/store';
import { t } from '../i18n';
import { IconButton, Spinner } from '../frame/controls';
import type { ViewProps } from '../frame/registry';
import { changeMarker, describedTitle } from './rules';
import { SideBySide, syntaxOf } from './SideBySide';
import type { Described, FileDiff } from './types';

export function ViewHeader({ title, subtitle, tools }: { title: string; subtitle: string; tools?: ReactNode }) {
  return (
    <div className="git-view-header">
      <div className="git-view-titles">
        <div className="git-view-title mono" title={title}>
          {title}
        </div>
        <div className="git-view-subtitle">{subtitle}</div>
      </div>
      {tools}
      <IconButton title={t('Закрыть (Esc)')} onClick={() => AppStore.getState().setView(null)}>
        <X size={16} />
      </IconButton>
    </div>
  );
}

function Summary({ file }: { file: Described }) {
  const changes = file.changes ?? [];
  return (
    <div className="git-summary">
      <div className="git-summary-title">{describedTitle(file)}</div>
      {file.status === 'changed' && changes.length === 0 ? (
        <div className="git-summary-line dim">{t('Только форматирование или порядок полей: смысл не изменился')}</div>
      ) : (
        changes.map((c, i) => {
          const mark = changeMarker(c.kind);
          return (
            <div key={i} className="git-summary-line">
              <span className={`git-summary-mark tone-${mark.tone}`}>{mark.sign}</span>
              <span>{c.text}</span>
            </div>
          );
        })
      )}
    </div>
  );
}

export function DiffView({ view }: ViewProps<'diff'>) {
  const { path, commit } = view;
  const [diff, setDiff] = useState<FileDiff | null>(null);
  const [described, setDescribed] = useState<Described | null>(null);

  useEffect(() => {
    let live = true;
    setDiff(null);
    setDescribed(null);
    (commit ? api.git.commitDiff<FileDiff>(commit, path) : api.git.diff<FileDiff>(path)).then(
      (d) => live && setDiff(d),
      (err: unknown) => live && AppStore.getState().fail(err),
    );
    api.git.describe<Described>(path, commit ?? '').then(
      (d) => live && setDescribed(d),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [path, commit]);

  const subtitle = commit
    ? t('Коммит {hash}: слева — до, справа — после', { hash: commit.slice(0, 7) })
    : diff?.oldPath && diff.oldPath !== path
      ? t('Переименован из {from}. Слева — последний коммит, справа — текущий файл', { from: diff.oldPath })
      : t('Слева — последний коммит, справа — текущий файл');

  return (
    <div className="git-view" data-view-kind="diff">
      <ViewHeader title={path} subtitle={subtitle} />
      {described && described.kind !== 'other' && <Summary file={described} />}
      {diff ? (
        <SideBySide a={diff.old} b={diff.new} syntax={syntaxOf(path)} className="git-compare" />
      ) : (
        <div className="git-view-loading">
          <Spinner size={18} />
        </div>
      )}
    </div>
  );
}
