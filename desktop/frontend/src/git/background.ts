// Keeping the Git state fresh while a collection is open: an automatic fetch at most every two
// minutes (tried every five), and a re-read of the collection and the repository when the window
// gets the focus back (at most every three seconds). Neither ever reports a failure.

import type { Api } from '../core/api';
import type { AppStoreApi } from '../core/store';

export const FETCH_GAP_MS = 120_000;
export const FETCH_EVERY_MS = 300_000;
export const FOCUS_GAP_MS = 3_000;

// The last automatic fetch, for the whole page: reopening a collection does not fetch again at once.
let lastFetch = 0;

/** For tests: the page's state at load. */
export function resetBackground(): void {
  lastFetch = 0;
}

type GitApi = Pick<Api, 'reload'> & { git: Pick<Api['git'], 'fetch'> };

export async function autoFetch(store: AppStoreApi, api: GitApi): Promise<void> {
  const s = store.getState();
  if (!s.git?.status?.remote || s.gitBusy !== null) return;
  const now = Date.now();
  if (now - lastFetch < FETCH_GAP_MS) return;
  lastFetch = now;
  try {
    await api.git.fetch();
  } catch {
    return;
  }
  await store.getState().refreshGit();
}

/** Starts the timer and the focus listener for one open collection; gives back what stops them. */
export function startBackground(store: AppStoreApi, api: GitApi, target: Pick<Window, 'addEventListener' | 'removeEventListener'> = window): () => void {
  let lastFocus = 0;
  let stopped = false;
  const collection = store.getState().info?.path;

  const onFocus = async () => {
    const now = Date.now();
    if (store.getState().gitBusy !== null || now - lastFocus < FOCUS_GAP_MS) return;
    lastFocus = now;
    try {
      const info = await api.reload();
      if (stopped || store.getState().info?.path !== collection) return;
      store.getState().setInfo(info);
    } catch {
      // The next focus tries again.
    }
    if (stopped) return;
    await store.getState().syncTabs();
    await store.getState().refreshGit();
    if (!stopped) await autoFetch(store, api);
  };

  void autoFetch(store, api);
  const timer = setInterval(() => void autoFetch(store, api), FETCH_EVERY_MS);
  const listener = () => void onFocus();
  target.addEventListener('focus', listener);
  return () => {
    stopped = true;
    clearInterval(timer);
    target.removeEventListener('focus', listener);
  };
}
