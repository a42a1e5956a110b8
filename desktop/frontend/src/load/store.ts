// LoadTestStore: the load test in progress or last finished, so that it outlives its view.

import { createStore } from 'zustand/vanilla';
import { useStore } from 'zustand';
import { AppApi, type Api } from '../core/api';
import { toStored } from '../core/request';
import { AppStore, type AppStoreApi } from '../core/store';
import { t } from '../i18n';
import { onCollectionChange } from '../runner/collection';
import { loadRequest } from './format';
import type { LoadOptions, Stats } from './types';

export interface LoadTestState {
  rel: string | null;
  opts: LoadOptions | null;
  running: boolean;
  stats: Stats | null;
  /** Refused (false) while a test runs. */
  start(rel: string, opts: LoadOptions): Promise<boolean>;
  cancel(): void;
}

export function createLoadTestStore(api: Api, app: AppStoreApi) {
  // Raised whenever the collection changes, so that an answer of a forgotten test is dropped.
  let generation = 0;
  const store = createStore<LoadTestState>()((set, get) => ({
    rel: null,
    opts: null,
    running: false,
    stats: null,

    async start(rel, opts) {
      if (get().running) return false;
      const mine = ++generation;
      const current = () => generation === mine;
      set({ rel, opts, running: true, stats: null });
      const off = api.on('load:stats', (stats: Stats) => {
        if (current() && get().running) set({ stats });
      });
      const tab = app.getState().tabs.find((x) => x.rel === rel);
      try {
        const stats = await api.loadRun<Stats>(loadRequest(rel, tab ? toStored(tab.draft) : null, opts));
        if (!current()) return true;
        set({ stats });
        const view = app.getState().view;
        if (!(view?.kind === 'load' && view.rel === rel)) {
          app.getState().toast(
            t('Нагрузочный тест завершён: запросов {n}, ошибок {e}', { n: stats.total, e: stats.failed }),
            stats.failed > 0 ? 'error' : 'info',
          );
        }
      } catch (err) {
        if (current()) app.getState().fail(err);
      } finally {
        off();
        if (current()) set({ running: false });
      }
      return true;
    },

    cancel() {
      api.loadCancel().catch(() => {});
    },
  }));

  onCollectionChange(app, () => {
    generation++;
    store.setState({ rel: null, opts: null, running: false, stats: null });
  });
  return store;
}

export type LoadTestStoreApi = ReturnType<typeof createLoadTestStore>;

export const LoadTestStore = createLoadTestStore(AppApi, AppStore);

export function useLoad<T>(selector: (state: LoadTestState) => T): T {
  return useStore(LoadTestStore, selector);
}
