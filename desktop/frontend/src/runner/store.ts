// RunStore: the collection run and the mock server, kept beside AppStore so that both go on, and
// their results stay, while the user works elsewhere.

import { createStore } from 'zustand/vanilla';
import { useStore } from 'zustand';
import { AppApi, type Api } from '../core/api';
import { AppStore, type AppStoreApi } from '../core/store';
import { t } from '../i18n';
import { endToast, followRun, onCollectionChange, rereadInfo } from './collection';
import { runRequest, type RunOptions } from './run';
import { RunSlot, type RunSlotApi } from './slot';
import type { Hit, MockState, RunItem, RunSummary } from './types';

export const MAX_HITS = 500;
export const ROUTE_REFRESH_MS = 300;

export interface RunState {
  folder: string | null;
  opts: RunOptions | null;
  running: boolean;
  items: RunItem[];
  summary: RunSummary | null;
  mock: MockState | null;
  mockEnv: string;
  hits: Hit[];

  /** Refused (false) while a collection run or a scenario goes. */
  start(folder: string, opts: RunOptions): Promise<boolean>;
  cancel(): void;
  /** Forgets the run, the mock server's state and its hits. */
  reset(): void;
  mockStart(port: number, env: string): Promise<void>;
  mockStop(): Promise<void>;
  mockRefresh(env: string): Promise<void>;
  clearHits(): void;
  /** Takes one served request (the `mock:hit` event). */
  hit(hit: Hit): void;
}

const empty = { folder: null, opts: null, running: false, items: [], summary: null, mock: null, mockEnv: '', hits: [] };

export function createRunStore(api: Api, app: AppStoreApi, slot: RunSlotApi) {
  // Raised whenever the collection changes, so that answers about the old one are dropped.
  let generation = 0;
  let refreshTimer: ReturnType<typeof setTimeout> | undefined;

  const store = createStore<RunState>()((set, get) => ({
    ...empty,

    async start(folder, opts) {
      if (get().running || !slot.getState().take('collection')) return false;
      const mine = generation;
      set({ folder, opts, running: true, items: [], summary: null });
      await followRun(store, {
        current: () => generation === mine,
        subscribe: api.onRunItem,
        call: () => api.runCollection<RunSummary>(runRequest(folder, opts)),
        done: (summary, items) => {
          for (const warning of summary.warnings ?? []) app.getState().toast(warning);
          if (opts.persist) rereadInfo(api, app);
          const view = app.getState().view;
          if (!(view?.kind === 'runner' && view.folder === folder)) {
            endToast(app, items, (n) => t('Прогон завершён: ошибок {n}', { n }), t('Прогон завершён без ошибок'));
          }
        },
        fail: (err) => app.getState().fail(err),
        release: () => slot.getState().release('collection'),
      });
      return true;
    },

    cancel() {
      api.cancelRun().catch(() => {});
    },

    reset() {
      generation++;
      clearTimeout(refreshTimer);
      set(empty);
      slot.getState().release('collection');
    },

    async mockStart(port, env) {
      set({ mockEnv: env });
      const mine = generation;
      try {
        const mock = await api.mockStart<MockState>(port, env);
        if (generation === mine) set({ mock });
      } catch (err) {
        app.getState().fail(err);
      }
    },

    async mockStop() {
      const mine = generation;
      try {
        await api.mockStop();
        if (generation === mine) set((s) => ({ mock: { running: false, url: '', routes: s.mock?.routes ?? [] } }));
      } catch (err) {
        app.getState().fail(err);
      }
    },

    async mockRefresh(env) {
      set({ mockEnv: env });
      const mine = generation;
      try {
        const mock = await api.mockState<MockState>(env);
        if (generation === mine) set({ mock });
      } catch (err) {
        app.getState().fail(err);
      }
    },

    clearHits() {
      set({ hits: [] });
    },

    hit(hit) {
      set((s) => ({ hits: [hit, ...s.hits].slice(0, MAX_HITS) }));
    },
  }));

  // A new collection forgets everything; a changed tree gives a running mock server new routes,
  // asked once the changes have settled.
  onCollectionChange(app, () => store.getState().reset());
  let tree = app.getState().info?.tree;
  app.subscribe((s) => {
    if (s.info?.tree === tree) return;
    tree = s.info?.tree;
    if (!store.getState().mock?.running) return;
    clearTimeout(refreshTimer);
    const mine = generation;
    refreshTimer = setTimeout(() => {
      api.mockState<MockState>(store.getState().mockEnv).then(
        (mock) => {
          if (generation === mine) store.setState({ mock });
        },
        () => {},
      );
    }, ROUTE_REFRESH_MS);
  });

  return store;
}

export type RunStoreApi = ReturnType<typeof createRunStore>;

export const RunStore = createRunStore(AppApi, AppStore, RunSlot);

export function useRun<T>(selector: (state: RunState) => T): T {
  return useStore(RunStore, selector);
}
