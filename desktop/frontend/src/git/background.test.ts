import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Api } from '../core/api';
import { createAppStore } from '../core/store';
import type { CollectionInfo, GitState } from '../core/types';
import { resetBackground, startBackground } from './background';

const info: CollectionInfo = {
  path: '/c',
  name: 'C',
  tree: { kind: 'folder', relPath: '', name: 'C', children: [] },
  settings: { name: 'C' },
  environments: [],
  activeEnv: '',
  problems: [],
  current: {},
};

const gitState = (remote = 'git@example.com:team/api.git'): GitState => ({
  available: true,
  version: '2',
  isRepo: true,
  branches: [],
  hasToken: false,
  status: { branch: 'main', detached: false, initial: false, upstream: '', ahead: 0, behind: 0, changes: [], conflicts: [], merging: false, remote },
});

function setup(remote?: string) {
  const state = gitState(remote);
  const api = {
    reload: vi.fn(async () => info),
    getRequest: vi.fn(),
    git: { state: vi.fn(async () => state), fetch: vi.fn(async () => state) },
  };
  const store = createAppStore(api as unknown as Api);
  store.getState().setInfo(info);
  store.setState({ git: state });
  const target = new EventTarget();
  const focus = () => target.dispatchEvent(new Event('focus'));
  return { api, store, target, focus };
}

beforeEach(() => {
  vi.useFakeTimers({ now: 10_000_000 });
  resetBackground();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('automatic fetch', () => {
  test('once on opening, then every 300 s, never closer than 120 s', async () => {
    const { api, store, target, focus } = setup();
    const stop = startBackground(store, api, target);
    await vi.advanceTimersByTimeAsync(0);
    expect(api.git.fetch).toHaveBeenCalledTimes(1);

    // A focus 100 s later reloads, but the fetch waits for its gap.
    await vi.advanceTimersByTimeAsync(100_000);
    focus();
    await vi.advanceTimersByTimeAsync(0);
    expect(api.reload).toHaveBeenCalledTimes(1);
    expect(api.git.fetch).toHaveBeenCalledTimes(1);

    // 130 s after the first fetch a focus fetches; the timer at 300 s then finds it 170 s old.
    await vi.advanceTimersByTimeAsync(30_000);
    focus();
    await vi.advanceTimersByTimeAsync(0);
    expect(api.git.fetch).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(170_000);
    expect(api.git.fetch).toHaveBeenCalledTimes(3);
    await vi.advanceTimersByTimeAsync(300_000);
    expect(api.git.fetch).toHaveBeenCalledTimes(4);

    stop();
    focus();
    await vi.advanceTimersByTimeAsync(600_000);
    expect(api.git.fetch).toHaveBeenCalledTimes(4);
    expect(api.reload).toHaveBeenCalledTimes(2);
  });

  test('nothing without a main remote or while an operation runs', async () => {
    const offline = setup('');
    offline.store.setState({ git: gitState('') });
    startBackground(offline.store, offline.api, offline.target);
    await vi.advanceTimersByTimeAsync(300_000);
    expect(offline.api.git.fetch).not.toHaveBeenCalled();

    const busy = setup();
    busy.store.setState({ gitBusy: 'Отправка' });
    startBackground(busy.store, busy.api, busy.target);
    busy.focus();
    await vi.advanceTimersByTimeAsync(300_000);
    expect(busy.api.git.fetch).not.toHaveBeenCalled();
    expect(busy.api.reload).not.toHaveBeenCalled();
  });

  test('a failed fetch says nothing and does not refresh', async () => {
    const { api, store, target } = setup();
    api.git.fetch.mockRejectedValueOnce(new Error('could not resolve host'));
    startBackground(store, api, target);
    await vi.advanceTimersByTimeAsync(0);
    expect(api.git.fetch).toHaveBeenCalledTimes(1);
    expect(api.git.state).not.toHaveBeenCalled();
    expect(store.getState().toasts).toEqual([]);
  });

  test('the gap holds for the whole page: a collection opened again soon does not fetch at once', async () => {
    const first = setup();
    const stop = startBackground(first.store, first.api, first.target);
    await vi.advanceTimersByTimeAsync(60_000);
    stop();
    const second = setup();
    startBackground(second.store, second.api, second.target);
    await vi.advanceTimersByTimeAsync(0);
    expect(second.api.git.fetch).not.toHaveBeenCalled();
  });
});

test('focus refresh: at most once per 3 s, re-reading the collection, tabs and Git', async () => {
  const { api, store, target, focus } = setup();
  startBackground(store, api, target);
  await vi.advanceTimersByTimeAsync(0);
  api.git.state.mockClear();
  focus();
  await vi.advanceTimersByTimeAsync(2_999);
  focus();
  await vi.advanceTimersByTimeAsync(0);
  expect(api.reload).toHaveBeenCalledTimes(1);
  expect(api.git.state).toHaveBeenCalledTimes(1);
  await vi.advanceTimersByTimeAsync(1);
  focus();
  await vi.advanceTimersByTimeAsync(0);
  expect(api.reload).toHaveBeenCalledTimes(2);
  expect(store.getState().gitRev).toBeGreaterThan(0);
});
