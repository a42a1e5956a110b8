// What the page keeps in step with the store from start to end: the remembered interface state,
// the dirty count with the page title, the close guard and stream events.

import { t, tp } from '../i18n';
import type { Api } from './api';
import { isDirty } from './request';
import type { AppStoreApi } from './store';
import type { StreamEvent, UIState } from './types';

export const UI_STATE_DELAY_MS = 400;

export function installSubscriptions(store: AppStoreApi, api: Api): () => void {
  const ignore = () => {};
  const cleanups: (() => void)[] = [];

  // Interface state: only the last state of a burst of changes is written, 400 ms after it.
  // The first state seen for a collection is what was just opened or restored, so it is not
  // written back.
  let lastKey = '';
  let lastPath = '';
  let timer: ReturnType<typeof setTimeout> | undefined;
  cleanups.push(
    store.subscribe((s) => {
      if (!s.info) return;
      const record: UIState = {
        openTabs: s.tabs.map((x) => x.rel),
        active: s.active ?? '',
        collapsed: s.collapsed,
        sidebarWidth: s.sidebarWidth,
        sidebarTab: s.sidebarView,
      };
      const key = s.info.path + JSON.stringify(record);
      if (key === lastKey) return;
      lastKey = key;
      if (s.info.path !== lastPath) {
        lastPath = s.info.path;
        clearTimeout(timer);
        return;
      }
      clearTimeout(timer);
      timer = setTimeout(() => api.saveUIState(record).catch(ignore), UI_STATE_DELAY_MS);
    }),
  );
  cleanups.push(() => clearTimeout(timer));

  // Dirty count and title.
  let lastCount = 0;
  let lastTitle = '';
  cleanups.push(
    store.subscribe((s) => {
      const count = s.tabs.filter(isDirty).length;
      if (count !== lastCount) {
        lastCount = count;
        api.setDirtyCount(count).catch(ignore);
      }
      const title = s.info ? `${count > 0 ? '● ' : ''}${s.info.name} — Corvane` : 'Corvane';
      if (title !== lastTitle && typeof document !== 'undefined') {
        lastTitle = title;
        document.title = title;
      }
    }),
  );

  // Close guard.
  const quit = () => {
    api.quit().catch((err: unknown) => store.getState().fail(err));
  };
  cleanups.push(
    api.on('app:close-requested', () => {
      const s = store.getState();
      const dirty = s.tabs.filter(isDirty).length;
      if (dirty === 0) {
        quit();
        return;
      }
      const title = t('Выход');
      if (s.dialogs.some((d) => d.kind === 'confirm' && d.title === title)) return;
      s.openDialog({
        kind: 'confirm',
        title,
        message: tp(
          dirty,
          '{n} вкладка не сохранена. Сохранить перед выходом?|{n} вкладки не сохранены. Сохранить перед выходом?|{n} вкладок не сохранено. Сохранить перед выходом?',
        ),
        okLabel: t('Сохранить и выйти'),
        ok: () => {
          void store
            .getState()
            .saveAll()
            .then((saved) => {
              if (saved) quit();
            });
        },
        alt: { label: t('Выйти без сохранения'), onClick: quit },
      });
    }),
  );

  // Stream events.
  cleanups.push(
    api.on('stream:event', (message: StreamEvent) => {
      if (message && typeof message.id === 'string' && message.event) store.getState().streamEvent(message);
    }),
  );

  return () => {
    for (const cleanup of cleanups) cleanup();
  };
}
