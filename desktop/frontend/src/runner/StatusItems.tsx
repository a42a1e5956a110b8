// The status bar's two indicators: a collection run in progress and the running mock server.

import { Server } from 'lucide-react';
import { useApp } from '../core/store';
import { t } from '../i18n';
import { Spinner } from '../frame/controls';
import { useRun } from './store';

export function RunStatusItem() {
  const running = useRun((s) => s.running);
  const folder = useRun((s) => s.folder);
  const count = useRun((s) => s.items.length);
  const setView = useApp((s) => s.setView);
  if (!running || folder === null) return null;
  return (
    <button type="button" className="status-item status-run" onClick={() => setView({ kind: 'runner', folder })}>
      <Spinner size={12} />
      <span>{t('Прогон')}</span>
      <span className="status-branch">{count}</span>
    </button>
  );
}

export function MockStatusItem() {
  const mock = useRun((s) => s.mock);
  const setView = useApp((s) => s.setView);
  if (!mock?.running) return null;
  return (
    <button type="button" className="status-item status-mock" title={mock.url} onClick={() => setView({ kind: 'mock' })}>
      <Server size={12} />
      <span>{t('Мок')}</span>
      <span className="status-branch">{mock.url.replace(/^[a-z][a-z0-9+.-]*:\/\//i, '')}</span>
    </button>
  );
}

