// Merging branches: bring another branch into the current one, or take the current one into
// another (and come back).

import { useState } from 'react';
import { ChevronDown, ChevronRight } from 'lucide-react';
import { AppApi as api } from '../core/api';
import { AppStore, useApp } from '../core/store';
import type { GitState, GitStatus } from '../core/types';
import { t } from '../i18n';
import { Button, Select } from '../frame/controls';
import { ops, run } from './operations';
import { mergeCandidates, readMergeOpen, writeMergeOpen } from './rules';

function storage(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

function mergeInto(branch: string, target: string, hasRemote: boolean) {
  const s = AppStore.getState();
  const message =
    t('Ветка «{branch}» будет слита в «{target}»', { branch, target }) +
    (hasRemote ? t(' и отправлена на сервер') : '') +
    '. ' +
    t('После этого вы вернётесь в «{branch}».', { branch });
  s.openDialog({
    kind: 'confirm',
    title: t('Влить «{branch}» в «{target}»', { branch, target }),
    message,
    okLabel: t('Влить'),
    ok: () => {
      let conflicts = false;
      void run(
        ops.mergeInto,
        async () => {
          conflicts = await api.git.mergeInto(target);
        },
        { target },
      ).then((done) => {
        if (!done) return;
        if (conflicts) s.toast(t('Конфликты при слиянии в «{target}». Решите их и завершите слияние.', { target }), 'error');
        else s.toast(t('«{branch}» влита в «{target}»', { branch, target }));
      });
    },
  });
}

export function BranchMerge({ git, status }: { git: GitState; status: GitStatus }) {
  const busy = useApp((s) => s.gitBusy !== null);
  const [open, setOpen] = useState(() => readMergeOpen(storage()));
  const [from, setFrom] = useState('');
  const [target, setTarget] = useState('');
  const candidates = mergeCandidates(status, git.branches);
  const dirty = status.changes.length > 0;
  const branch = status.branch;
  const toggle = () => {
    writeMergeOpen(storage(), !open);
    setOpen(!open);
  };
  const blockedTitle = dirty ? t('Сначала закоммитьте или отложите изменения') : undefined;

  const choice = (value: string, onChange: (value: string) => void, label: string) => (
    <Select height={28} aria-label={label} value={candidates.some((c) => c.name === value) ? value : ''} onChange={(e) => onChange(e.target.value)}>
      <option value="">{t('ветка…')}</option>
      {candidates.map((c) => (
        <option key={c.name} value={c.name}>
          {c.local ? c.name : `${c.name} ↓`}
        </option>
      ))}
    </Select>
  );
  const chosenFrom = candidates.some((c) => c.name === from) ? from : '';
  const chosenTarget = candidates.some((c) => c.name === target) ? target : '';

  return (
    <section className="git-section">
      <button type="button" className="git-collapse" aria-expanded={open} onClick={toggle}>
        {open ? <ChevronDown size={13} /> : <ChevronRight size={13} />}
        <span>{t('Слияние веток')}</span>
      </button>
      {open &&
        (candidates.length === 0 ? (
          <div className="git-empty">{t('Других веток нет.')}</div>
        ) : (
          <div className="git-branch-merge">
            <div className="git-merge-label">{t('Слить в текущую ветку из')}</div>
            <div className="git-merge-row">
              {choice(from, setFrom, t('Слить в текущую ветку из'))}
              <Button
                disabled={busy || !chosenFrom || dirty}
                title={blockedTitle ?? t('Слить «{from}» в «{branch}»', { from: chosenFrom || '…', branch })}
                onClick={() =>
                  void run(ops.updateFrom, () => api.git.updateFrom(chosenFrom), { from: chosenFrom, branch })
                }
              >
                {t('Слить')}
              </Button>
            </div>
            <div className="git-merge-label">{t('Влить текущую ветку в')}</div>
            <div className="git-merge-row">
              {choice(target, setTarget, t('Влить текущую ветку в'))}
              <Button disabled={busy || !chosenTarget || dirty} title={blockedTitle} onClick={() => mergeInto(branch, chosenTarget, status.remote !== '')}>
                {t('Влить')}
              </Button>
            </div>
          </div>
        ))}
    </section>
  );
}
