// ScenarioRunStore: the scenario run in progress or last finished, and the counter that makes
// the scenario list reload.

import { createStore } from 'zustand/vanilla';
import { useStore } from 'zustand';
import { AppApi, type Api } from '../core/api';
import { AppStore, type AppStoreApi } from '../core/store';
import { t } from '../i18n';
import { endToast, followRun, onCollectionChange, rereadInfo } from '../runner/collection';
import { RunSlot, type RunSlotApi } from '../runner/slot';
import type { RunItem, RunSummary } from '../runner/types';

export interface ScenarioRunState {
  rel: string | null;
  running: boolean;
  items: RunItem[];
  summary: RunSummary | null;
  /** Raised whenever the scenario list may have changed. */
  rev: number;
  /** Refused (false) while a scenario or a collection run goes. */
  start(rel: string, envFile: string, persist: boolean): Promise<boolean>;
  bump(): void;
}

export function createScenarioRunStore(api: Api, app: AppStoreApi, slot: RunSlotApi) {
  let generation = 0;
  const store = createStore<ScenarioRunState>()((set, get) => ({
    rel: null,
    running: false,
    items: [],
    summary: null,
    rev: 0,

    async start(rel, envFile, persist) {
      if (get().running || !slot.getState().take('scenario')) return false;
      const mine = generation;
      set({ rel, running: true, items: [], summary: null });
      await followRun(store, {
        current: () => generation === mine,
        subscribe: api.onScenarioItem,
        call: () => api.runScenario<RunSummary>(rel, envFile, persist),
        done: (_, items) => {
          if (persist) rereadInfo(api, app);
          const view = app.getState().view;
          if (!(view?.kind === 'scenario' && view.rel === rel)) {
            endToast(app, items, (n) => t('Сценарий завершён: ошибок {n}', { n }), t('Сценарий прошёл'));
          }
        },
        fail: (err) => app.getState().fail(err),
        release: () => slot.getState().release('scenario'),
      });
      return true;
    },

    bump() {
      set((s) => ({ rev: s.rev + 1 }));
    },
  }));

  onCollectionChange(app, () => {
    generation++;
    store.setState({ rel: null, running: false, items: [], summary: null });
    slot.getState().release('scenario');
  });
  return store;
}

export type ScenarioRunStoreApi = ReturnType<typeof createScenarioRunStore>;

export const ScenarioRunStore = createScenarioRunStore(AppApi, AppStore, RunSlot);

export function useScenarioRun<T>(selector: (state: ScenarioRunState) => T): T {
  return useStore(ScenarioRunStore, selector);
}
