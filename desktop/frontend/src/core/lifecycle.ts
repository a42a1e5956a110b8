// Work that lives while one collection is open: areas register a hook that starts it when a
// collection opens (after its interface state was restored and Git was read) and give back what
// stops it when the collection changes or closes.

import type { AppStoreApi } from './store';

export type CollectionHook = (path: string) => (() => void) | void;

const hooks: CollectionHook[] = [];

export function onCollectionOpen(hook: CollectionHook): void {
  hooks.push(hook);
}

/** Follows `info.path`: restores the interface state, reads Git, then runs the hooks. */
export function watchCollection(store: AppStoreApi): () => void {
  let path: string | null = null;
  let stops: (() => void)[] = [];
  const stopAll = () => {
    for (const stop of stops) stop();
    stops = [];
  };
  const unsubscribe = store.subscribe((s) => {
    const next = s.info?.path ?? null;
    if (next === path) return;
    path = next;
    stopAll();
    if (next === null) return;
    const opened = next;
    void (async () => {
      await store.getState().restoreUI();
      await store.getState().refreshGit();
      if (path !== opened) return;
      for (const hook of hooks) {
        const stop = hook(opened);
        if (stop) stops.push(stop);
      }
    })();
  });
  return () => {
    unsubscribe();
    stopAll();
  };
}
