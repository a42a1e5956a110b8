// What the run stores share: following the open collection, the live items of a run, and the
// toast at its end.

import type { StoreApi } from 'zustand/vanilla';
import type { Api } from '../core/api';
import type { AppStoreApi } from '../core/store';
import { countFailed } from './items';
import type { RunItem, RunSummary } from './types';

/** Calls `forget` whenever another collection (or none) is opened. */
export function onCollectionChange(app: AppStoreApi, forget: () => void): void {
  let path = app.getState().info?.path ?? null;
  app.subscribe((s) => {
    const next = s.info?.path ?? null;
    if (next === path) return;
    path = next;
    forget();
  });
}

/** After a run that kept script variables, the info carries new current values; a failure changes nothing. */
export function rereadInfo(api: Api, app: AppStoreApi): void {
  const path = app.getState().info?.path;
  api.info().then(
    (info) => {
      if (info && info.path === path && app.getState().info?.path === path) app.getState().setInfo(info);
    },
    () => {},
  );
}

interface LiveState {
  running: boolean;
  items: RunItem[];
  summary: RunSummary | null;
}

export interface LiveRun {
  /** False once the collection changed after the start: nothing of this run is kept then. */
  current: () => boolean;
  subscribe: (push: (item: RunItem) => void) => () => void;
  call: () => Promise<RunSummary>;
  /** The answer has replaced the live items. */
  done: (summary: RunSummary, items: RunItem[]) => void;
  fail: (error: unknown) => void;
  release: () => void;
}

/**
 * Items arrive as events while the call is pending; the answer's list replaces them, so an item
 * that came late is never shown twice. The subscription ends and `running` is cleared in any case.
 */
export async function followRun<S extends LiveState>(store: StoreApi<S>, run: LiveRun): Promise<void> {
  const off = run.subscribe((item) => {
    if (run.current() && store.getState().running) store.setState((s) => ({ items: [...s.items, item] }) as Partial<S>);
  });
  try {
    const summary = await run.call();
    if (!run.current()) return;
    const items = summary.items ?? [];
    store.setState({ summary, items } as Partial<S>);
    run.done(summary, items);
  } catch (err) {
    if (run.current()) run.fail(err);
  } finally {
    off();
    if (run.current()) {
      store.setState({ running: false } as Partial<S>);
      run.release();
    }
  }
}

/** The toast at the end of a run, shown only away from the run's own view. */
export function endToast(app: AppStoreApi, items: readonly RunItem[], failedText: (n: number) => string, passedText: string): void {
  const failed = countFailed(items);
  if (failed > 0) app.getState().toast(failedText(failed), 'error');
  else app.getState().toast(passedText);
}
