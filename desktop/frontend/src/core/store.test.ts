import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Api } from './api';
import { fromStored, isDirty, requestSnapshot } from './request';
import type { ConfirmDialog } from './records';
import { createAppStore, type AppStoreApi } from './store';
import { installSubscriptions, UI_STATE_DELAY_MS } from './subscriptions';
import type { CollectionInfo, Execution, GitState, Request, UIState } from './types';
import { mapPath } from './paths';
import { pathQueue } from './pathQueue';

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

const request = (relPath: string, extra: Partial<Request> = {}): Request => ({ relPath, name: relPath, type: 'http', method: 'GET', url: `/${relPath}`, ...extra });

const info = (path = '/c'): CollectionInfo => ({
  path,
  name: 'C',
  tree: { kind: 'folder', relPath: '', name: 'C', children: [] },
  settings: { name: 'C' },
  environments: [],
  activeEnv: 'dev.yaml',
  problems: [],
  current: {},
});

const gitState = (changes: string[] = [], conflicts: string[] = []): GitState => ({
  available: true,
  version: '2',
  isRepo: true,
  branches: [],
  hasToken: false,
  status: {
    branch: 'main',
    detached: false,
    initial: false,
    upstream: '',
    ahead: 0,
    behind: 0,
    merging: false,
    remote: '',
    changes: changes.map((path) => ({ path, relPath: path, status: 'M' })),
    conflicts: conflicts.map((path) => ({ path, relPath: path, status: 'U' })),
  },
});

/** An application object over a map of request files; every method is a spy. */
function fakeApi(files: Request[] = []) {
  const disk = new Map(files.map((r) => [r.relPath, r]));
  const events = new Map<string, (payload: unknown) => void>();
  const api = {
    disk,
    emit: (name: string, payload: unknown) => events.get(name)?.(payload),
    getRequest: vi.fn(async (path: string) => {
      const r = disk.get(path);
      if (!r) throw new Error(`запрос "${path}" не найден`);
      return structuredClone(r);
    }),
    saveRequest: vi.fn(async (r: Request) => {
      disk.set(r.relPath, structuredClone(r));
      return structuredClone(r);
    }),
    tree: vi.fn(async () => info().tree),
    info: vi.fn(async () => info()),
    reload: vi.fn(async () => info()),
    send: vi.fn(async (): Promise<Execution> => ({ status: 200, size: 10 })),
    cancelSend: vi.fn(async () => null),
    streamOpen: vi.fn(async () => 's1'),
    streamClose: vi.fn(async () => null),
    getUIState: vi.fn(async (): Promise<UIState> => ({ openTabs: [], active: '', collapsed: [], sidebarWidth: 0, sidebarTab: '' })),
    saveUIState: vi.fn(async () => null),
    setDirtyCount: vi.fn(async () => null),
    quit: vi.fn(async () => null),
    setActiveEnv: vi.fn(async () => null),
    openCollection: vi.fn(async (path: string) => info(path)),
    removeRecent: vi.fn(async () => []),
    closeCollection: vi.fn(async () => null),
    git: { state: vi.fn(async () => gitState()) },
    on: vi.fn((name: string, handler: (payload: unknown) => void) => {
      events.set(name, handler);
      return () => events.delete(name);
    }),
  };
  return api;
}

type Fake = ReturnType<typeof fakeApi>;

function setup(files: Request[] = []): { api: Fake; store: AppStoreApi } {
  const api = fakeApi(files);
  const store = createAppStore(api as unknown as Api);
  store.getState().setInfo(info());
  return { api, store };
}

async function opened(files: Request[], ...paths: string[]) {
  const s = setup(files);
  for (const path of paths) await s.store.getState().openRequest(path);
  return s;
}

const tab = (store: AppStoreApi, path: string) => store.getState().tabs.find((x) => x.rel === path)!;
const topDialog = (store: AppStoreApi) => store.getState().dialogs.at(-1);

describe('saving', () => {
  test('typing while the save runs keeps the typed text and leaves the tab dirty', async () => {
    const { api, store } = await opened([request('a.yaml')], 'a.yaml');
    const write = deferred<Request>();
    api.saveRequest.mockImplementationOnce(() => write.promise);
    store.getState().updateDraft('a.yaml', (d) => ({ ...d, url: '/first' }));
    const saving = store.getState().save('a.yaml');
    await flush();
    store.getState().updateDraft('a.yaml', (d) => ({ ...d, url: '/typed' }));
    write.resolve(request('a.yaml', { url: '/first' }));
    expect(await saving).toBe(true);
    const t = tab(store, 'a.yaml');
    expect(t.draft.url).toBe('/typed');
    expect(t.saving).toBe(false);
    expect(t.saved).toBe(requestSnapshot(fromStored(request('a.yaml', { url: '/first' }))));
    expect(isDirty(t)).toBe(true);
  });

  test('a save without typing takes the stored request and leaves the tab clean', async () => {
    const { api, store } = await opened([request('a.yaml')], 'a.yaml');
    api.saveRequest.mockImplementationOnce(async (r: Request) => ({ ...r, method: 'POST' }));
    store.getState().updateDraft('a.yaml', (d) => ({ ...d, method: 'post' }));
    expect(await store.getState().save('a.yaml')).toBe(true);
    expect(tab(store, 'a.yaml').draft.method).toBe('POST');
    expect(isDirty(tab(store, 'a.yaml'))).toBe(false);
    expect(api.tree).toHaveBeenCalled();
  });

  test('a failed save keeps the draft dirty and shows the error', async () => {
    const { api, store } = await opened([request('a.yaml')], 'a.yaml');
    api.saveRequest.mockRejectedValueOnce(new Error('диск полон'));
    store.getState().updateDraft('a.yaml', (d) => ({ ...d, url: '/x' }));
    expect(await store.getState().save('a.yaml')).toBe(false);
    expect(isDirty(tab(store, 'a.yaml'))).toBe(true);
    expect(store.getState().toasts.at(-1)).toMatchObject({ text: 'диск полон', kind: 'error' });
  });

  test('writes to one path wait for each other, other paths do not', async () => {
    const order: string[] = [];
    const first = deferred<void>();
    const a1 = pathQueue('p', async () => {
      await first.promise;
      order.push('p1');
    });
    const a2 = pathQueue('p', async () => void order.push('p2'));
    const b = pathQueue('q', async () => void order.push('q'));
    await b;
    expect(order).toEqual(['q']);
    first.resolve();
    await Promise.all([a1, a2]);
    expect(order).toEqual(['q', 'p1', 'p2']);
  });
});

describe('sending', () => {
  test('pressing send twice cancels the first send, whose own result is still shown', async () => {
    const { api, store } = await opened([request('a.yaml')], 'a.yaml');
    const result = deferred<Execution>();
    api.send.mockImplementationOnce(() => result.promise);
    const sending = store.getState().send('a.yaml');
    const id = tab(store, 'a.yaml').sendId!;
    expect(id).toMatch(/^a\.yaml#\d+$/);
    expect(api.send).toHaveBeenCalledWith(id, expect.objectContaining({ url: '/a.yaml' }), 'dev.yaml');
    await store.getState().send('a.yaml');
    expect(api.cancelSend).toHaveBeenCalledWith(id);
    expect(api.send).toHaveBeenCalledTimes(1);
    result.resolve({ error: 'context canceled', cancelled: true });
    await sending;
    expect(tab(store, 'a.yaml')).toMatchObject({ sending: false, sendId: undefined, response: { cancelled: true } });
    expect(store.getState().historyRev).toBe(1);
  });

  test('a result that comes after its tab was closed and opened again is dropped', async () => {
    const { api, store } = await opened([request('a.yaml')], 'a.yaml');
    const result = deferred<Execution>();
    api.send.mockImplementationOnce(() => result.promise);
    const sending = store.getState().send('a.yaml');
    store.getState().closeTab('a.yaml');
    expect(api.cancelSend).toHaveBeenCalled();
    await store.getState().openRequest('a.yaml');
    result.resolve({ status: 200 });
    await sending;
    expect(tab(store, 'a.yaml').response).toBeUndefined();
    expect(store.getState().historyRev).toBe(0);
  });

  test('only answered, small responses are kept, the five newest', async () => {
    const { api, store } = await opened([request('a.yaml')], 'a.yaml');
    const answers: Execution[] = [
      { status: 200, size: 1 },
      { status: 0, error: 'connection refused' },
      { status: 200, size: 2 },
      { error: 'context canceled', cancelled: true },
      { status: 200, size: 3 },
      { status: 200, size: 2_097_153 },
      { status: 201, size: 4 },
      { status: 202, size: 5 },
      { status: 203, size: 6 },
      { status: 204, size: 7 },
      { status: 205, size: 8 },
    ];
    for (const answer of answers) {
      api.send.mockResolvedValueOnce(answer);
      await store.getState().send('a.yaml');
    }
    const t = tab(store, 'a.yaml');
    expect(t.response).toEqual({ status: 205, size: 8 });
    expect(t.prevResponses!.map((p) => p.response.size)).toEqual([7, 6, 5, 4, 3]);
  });

  test('a failed call leaves the previous response', async () => {
    const { api, store } = await opened([request('a.yaml')], 'a.yaml');
    api.send.mockResolvedValueOnce({ status: 200, size: 1 });
    await store.getState().send('a.yaml');
    api.send.mockRejectedValueOnce(new Error('коллекция не открыта'));
    await store.getState().send('a.yaml');
    expect(tab(store, 'a.yaml')).toMatchObject({ sending: false, response: { status: 200 } });
    expect(store.getState().toasts.at(-1)?.text).toBe('коллекция не открыта');
  });
});

describe('closing tabs', () => {
  const files = ['a', 'b', 'c'].map((n) => request(`${n}.yaml`));

  test.each<[string, string | null, string, string | null]>([
    ['the active middle tab', 'b.yaml', 'b.yaml', 'c.yaml'],
    ['the active last tab', 'c.yaml', 'c.yaml', 'b.yaml'],
    ['an inactive tab', 'a.yaml', 'c.yaml', 'a.yaml'],
  ])('%s', async (_, active, closed, expected) => {
    const { store } = await opened(files, 'a.yaml', 'b.yaml', 'c.yaml');
    store.getState().setActive(active!);
    store.getState().closeTab(closed);
    expect(store.getState().active).toBe(expected);
  });

  test('closing the only tab leaves none active and clears its example view', async () => {
    const { store } = await opened(files, 'a.yaml');
    store.getState().setView({ kind: 'example', rel: 'a.yaml', index: 0 });
    store.getState().closeTab('a.yaml');
    expect(store.getState()).toMatchObject({ active: null, tabs: [], view: null });
  });

  test('a dirty tab asks first; saving closes it only when the save went through', async () => {
    const { api, store } = await opened(files, 'a.yaml');
    store.getState().updateDraft('a.yaml', (d) => ({ ...d, url: '/x' }));
    store.getState().requestCloseTab('a.yaml');
    const dialog = topDialog(store) as ConfirmDialog;
    expect(dialog).toMatchObject({ kind: 'confirm', title: 'Несохранённые изменения', message: 'Сохранить изменения в «a.yaml» перед закрытием?' });
    api.saveRequest.mockRejectedValueOnce(new Error('нет места'));
    dialog.ok!();
    await flush();
    expect(store.getState().tabs).toHaveLength(1);
    dialog.alt!.onClick();
    expect(store.getState().tabs).toHaveLength(0);
  });
});

describe('stream sessions', () => {
  const files = [request('ws.yaml', { type: 'websocket', url: 'wss://h/ws' })];
  const event = (data: string, kind = 'message') => ({ time: 't', kind, data });

  test('events that come before StreamOpen answers are delivered in order once the id is known', async () => {
    const { api, store } = await opened(files, 'ws.yaml');
    const open = deferred<string>();
    api.streamOpen.mockImplementationOnce(() => open.promise);
    const connecting = store.getState().primaryAction('ws.yaml');
    expect(tab(store, 'ws.yaml').stream).toMatchObject({ connecting: true });
    store.getState().streamEvent({ id: 's9', event: event('open', 'open') });
    store.getState().streamEvent({ id: 's9', event: event('one') });
    open.resolve('s9');
    await connecting;
    store.getState().streamEvent({ id: 's9', event: event('two') });
    expect(tab(store, 'ws.yaml').stream).toMatchObject({ id: 's9', open: true, connecting: false });
    expect(tab(store, 'ws.yaml').stream!.events.map((e) => e.data)).toEqual(['open', 'one', 'two']);
    store.getState().streamEvent({ id: 's9', event: event('', 'close') });
    expect(tab(store, 'ws.yaml').stream!.open).toBe(false);
  });

  test('events of an unknown session with nothing connecting are dropped', async () => {
    const { store } = await opened(files, 'ws.yaml');
    store.getState().streamEvent({ id: 'zz', event: event('lost') });
    await store.getState().connect('ws.yaml');
    expect(tab(store, 'ws.yaml').stream!.events).toEqual([]);
  });

  test('a session that opens after its tab closed is closed at once', async () => {
    const { api, store } = await opened(files, 'ws.yaml');
    const open = deferred<string>();
    api.streamOpen.mockImplementationOnce(() => open.promise);
    const connecting = store.getState().connect('ws.yaml');
    store.getState().closeTab('ws.yaml');
    open.resolve('s5');
    await connecting;
    expect(api.streamClose).toHaveBeenCalledWith('s5');
  });
});

describe('Git operations', () => {
  test.each<[string, Record<string, unknown> | null, string | null]>([
    ['GIT_AUTH_REQUIRED|github.com|fatal: denied|try again', { kind: 'gitAuth', host: 'github.com', message: 'fatal: denied|try again' }, null],
    ['GIT_IDENTITY_MISSING', { kind: 'identity' }, null],
    ['merge conflict in a.yaml', null, 'merge conflict in a.yaml'],
  ])('%s', async (text, dialog, toast) => {
    const { api, store } = setup();
    const operation = vi.fn().mockRejectedValueOnce(new Error(text)).mockResolvedValue(null);
    expect(await store.getState().gitOp('Отправка', operation, 'Отправлено')).toBe(false);
    expect(store.getState().gitBusy).toBeNull();
    expect(api.reload).toHaveBeenCalledTimes(1);
    expect(api.git.state).toHaveBeenCalled();
    if (dialog) {
      const top = topDialog(store) as unknown as { retry: () => Promise<boolean> };
      expect(top).toMatchObject(dialog);
      expect(await top.retry()).toBe(true);
      expect(operation).toHaveBeenCalledTimes(2);
      expect(store.getState().toasts.at(-1)).toMatchObject({ text: 'Отправлено', kind: 'info' });
    } else {
      expect(store.getState().toasts.at(-1)).toMatchObject({ text: toast, kind: 'error' });
    }
  });

  test('one operation at a time', async () => {
    const { store } = setup();
    const running = deferred<void>();
    const first = store.getState().gitOp('Получение', () => running.promise);
    const second = vi.fn();
    expect(await store.getState().gitOp('Отправка', second)).toBe(false);
    expect(second).not.toHaveBeenCalled();
    expect(store.getState().gitBusy).toBe('Получение');
    running.resolve();
    expect(await first).toBe(true);
  });

  test('with unsaved tabs the operation waits for the answer to the save offer', async () => {
    const { store } = await opened([request('a.yaml')], 'a.yaml');
    store.getState().updateDraft('a.yaml', (d) => ({ ...d, url: '/x' }));
    const operation = vi.fn(async () => null);
    const result = store.getState().gitOp('Получение', operation, undefined, { save: true });
    const dialog = topDialog(store) as ConfirmDialog;
    expect(dialog.message).toMatch(/^Сначала сохраните вкладки/);
    expect(operation).not.toHaveBeenCalled();
    dialog.alt!.onClick();
    expect(await result).toBe(true);
    expect(operation).toHaveBeenCalledTimes(1);
  });

  test('a refresh clears a diff or conflict view whose file is no longer listed', async () => {
    const { api, store } = setup();
    api.git.state.mockResolvedValue(gitState(['users/a.yaml'], ['b.yaml']));
    for (const [view, kept] of [
      [{ kind: 'diff', path: 'users/a.yaml' }, true],
      [{ kind: 'diff', path: 'gone.yaml' }, false],
      [{ kind: 'diff', path: 'gone.yaml', commit: 'abc' }, true],
      [{ kind: 'conflict', path: 'b.yaml' }, true],
      [{ kind: 'conflict', path: 'users/a.yaml' }, false],
    ] as const) {
      store.getState().setView(view);
      await store.getState().refreshGit();
      expect(store.getState().view === null).toBe(!kept);
    }
    expect(store.getState().gitRev).toBe(5);
  });
});

describe('renames and deletions', () => {
  test.each([
    ['users', 'users', 'people', 'people'],
    ['users/a.yaml', 'users', 'people', 'people/a.yaml'],
    ['users-old/a.yaml', 'users', 'people', 'users-old/a.yaml'],
    ['a.yaml', 'a.yaml', 'b.yaml', 'b.yaml'],
  ])('mapPath(%s) after %s → %s', (path, from, to, expected) => {
    expect(mapPath(path, from, to)).toBe(expected);
  });

  test('a folder rename moves tabs, folds, example lists and the example view', async () => {
    const files = [request('users/a.yaml'), request('users/b.yaml'), request('other.yaml')];
    const { api, store } = await opened(files, 'users/a.yaml', 'users/b.yaml', 'other.yaml');
    store.getState().updateDraft('users/a.yaml', (d) => ({ ...d, url: '/edited' }));
    store.setState({ active: 'users/b.yaml', collapsed: ['users', 'usersx'], openExamples: ['users/a.yaml'] });
    store.getState().setView({ kind: 'example', rel: 'users/a.yaml', index: 1 });
    for (const name of ['a', 'b']) {
      api.disk.set(`people/${name}.yaml`, request(`people/${name}.yaml`, { name: `${name} renamed`, url: '/stored' }));
    }
    await store.getState().renamePath('users', 'people');
    const s = store.getState();
    expect(s.tabs.map((x) => x.rel)).toEqual(['people/a.yaml', 'people/b.yaml', 'other.yaml']);
    expect(tab(store, 'people/a.yaml').draft).toMatchObject({ relPath: 'people/a.yaml', name: 'a renamed', url: '/edited' });
    expect(isDirty(tab(store, 'people/a.yaml'))).toBe(true);
    expect(tab(store, 'people/b.yaml').draft).toMatchObject({ name: 'b renamed', url: '/stored' });
    expect(isDirty(tab(store, 'people/b.yaml'))).toBe(false);
    expect(s).toMatchObject({
      active: 'people/b.yaml',
      collapsed: ['people', 'usersx'],
      openExamples: ['people/a.yaml'],
      view: { kind: 'example', rel: 'people/a.yaml', index: 1 },
    });
  });

  test('deleting a folder forgets its tabs, streams, example lists and example view', async () => {
    const files = [request('users/a.yaml'), request('users/b.yaml'), request('other.yaml')];
    const { api, store } = await opened(files, 'other.yaml', 'users/a.yaml', 'users/b.yaml');
    store.getState().patchTab('users/a.yaml', { stream: { id: 's3', open: true, connecting: false, events: [] } });
    store.setState({ openExamples: ['users/a.yaml', 'other.yaml'], view: { kind: 'example', rel: 'users/b.yaml', index: 0 } });
    store.getState().dropPath('users');
    expect(api.streamClose).toHaveBeenCalledWith('s3');
    expect(store.getState()).toMatchObject({ active: 'other.yaml', openExamples: ['other.yaml'], view: null });
    expect(store.getState().tabs.map((x) => x.rel)).toEqual(['other.yaml']);
  });
});

describe('re-reading from disk', () => {
  test('syncTabs keeps dirty tabs, refreshes clean ones and closes those whose file is gone', async () => {
    const files = [request('a.yaml'), request('b.yaml'), request('c.yaml')];
    const { api, store } = await opened(files, 'a.yaml', 'b.yaml', 'c.yaml');
    store.getState().updateDraft('a.yaml', (d) => ({ ...d, url: '/mine' }));
    api.disk.set('a.yaml', request('a.yaml', { url: '/theirs' }));
    api.disk.set('b.yaml', request('b.yaml', { url: '/changed' }));
    api.disk.delete('c.yaml');
    store.getState().setActive('c.yaml');
    await store.getState().syncTabs();
    expect(store.getState().tabs.map((x) => [x.rel, x.draft.url])).toEqual([
      ['a.yaml', '/mine'],
      ['b.yaml', '/changed'],
    ]);
    expect(store.getState().active).toBe('a.yaml');
    expect(store.getState().toasts.at(-1)?.text).toBe('1 вкладка закрыта: файл удалён на диске');
  });

  test('restoreUI reopens the saved tabs that still exist and falls back for the rest', async () => {
    const { api, store } = setup([request('a.yaml'), request('b.yaml')]);
    api.getUIState.mockResolvedValueOnce({ openTabs: ['a.yaml', 'gone.yaml', 'b.yaml'], active: 'gone.yaml', collapsed: ['f'], sidebarWidth: 0, sidebarTab: 'cookies' });
    await store.getState().restoreUI();
    expect(store.getState()).toMatchObject({ active: 'a.yaml', collapsed: ['f'], sidebarWidth: 280, sidebarView: 'collection' });
    expect(store.getState().tabs.map((x) => x.rel)).toEqual(['a.yaml', 'b.yaml']);
    expect(store.getState().toasts).toEqual([]);
  });
});

describe('opening folders', () => {
  test('NOT_A_COLLECTION offers to create one there', async () => {
    const { api, store } = setup();
    api.openCollection.mockRejectedValueOnce(new Error('NOT_A_COLLECTION'));
    expect(await store.getState().openCollectionPath('/tmp/x', false)).toBe(false);
    const dialog = topDialog(store) as ConfirmDialog;
    expect(dialog).toMatchObject({ title: 'Это не коллекция', okLabel: 'Создать коллекцию' });
    dialog.ok!();
    await flush();
    expect(api.openCollection).toHaveBeenLastCalledWith('/tmp/x', true);
    expect(store.getState().info?.path).toBe('/tmp/x');
  });

  test('a quiet open shows nothing when it fails', async () => {
    const { api, store } = setup();
    api.openCollection.mockRejectedValueOnce(new Error('DIR_NOT_FOUND'));
    expect(await store.getState().openCollectionPath('/gone', false, true)).toBe(false);
    expect(store.getState().dialogs).toEqual([]);
    expect(store.getState().toasts).toEqual([]);
  });

  test('another collection resets tabs and folds; the same one keeps them', async () => {
    const { store } = await opened([request('a.yaml')], 'a.yaml');
    store.setState({ collapsed: ['x'], filter: 'q' });
    store.getState().setInfo({ ...info(), name: 'Renamed' });
    expect(store.getState().tabs).toHaveLength(1);
    store.getState().setInfo(info('/other'));
    expect(store.getState()).toMatchObject({ tabs: [], active: null, collapsed: [], filter: '', git: null });
  });
});

describe('subscriptions', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  test('the interface state is written 400 ms after the last change of a burst, never without a collection', async () => {
    const api = fakeApi([request('a.yaml')]);
    const store = createAppStore(api as unknown as Api);
    installSubscriptions(store, api as unknown as Api);
    store.getState().setSidebarWidth(300);
    store.getState().setInfo(info());
    await vi.advanceTimersByTimeAsync(1000);
    expect(api.saveUIState).not.toHaveBeenCalled();
    store.getState().setSidebarWidth(320);
    await vi.advanceTimersByTimeAsync(UI_STATE_DELAY_MS - 100);
    store.getState().toggleFolder('users');
    store.getState().setSidebarView('git');
    await vi.advanceTimersByTimeAsync(UI_STATE_DELAY_MS - 1);
    expect(api.saveUIState).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(api.saveUIState).toHaveBeenCalledTimes(1);
    expect(api.saveUIState).toHaveBeenCalledWith({ openTabs: [], active: '', collapsed: ['users'], sidebarWidth: 320, sidebarTab: 'git' });
    store.getState().setInfo(null);
    store.getState().setSidebarWidth(400);
    await vi.advanceTimersByTimeAsync(1000);
    expect(api.saveUIState).toHaveBeenCalledTimes(1);
  });

  test('the dirty count goes to the shell when it changes', async () => {
    const api = fakeApi([request('a.yaml')]);
    const store = createAppStore(api as unknown as Api);
    installSubscriptions(store, api as unknown as Api);
    store.getState().setInfo(info());
    await store.getState().openRequest('a.yaml');
    store.getState().updateDraft('a.yaml', (d) => ({ ...d, url: '/x' }));
    store.getState().updateDraft('a.yaml', (d) => ({ ...d, url: '/y' }));
    store.getState().updateDraft('a.yaml', (d) => ({ ...d, url: '/a.yaml' }));
    expect(api.setDirtyCount.mock.calls).toEqual([[1], [0]]);
  });

  test('a second close request while the Exit confirmation is shown adds no dialog', async () => {
    const api = fakeApi([request('a.yaml')]);
    const store = createAppStore(api as unknown as Api);
    installSubscriptions(store, api as unknown as Api);
    store.getState().setInfo(info());
    api.emit('app:close-requested', 0);
    expect(api.quit).toHaveBeenCalledTimes(1);
    await store.getState().openRequest('a.yaml');
    store.getState().updateDraft('a.yaml', (d) => ({ ...d, url: '/x' }));
    api.emit('app:close-requested', 1);
    api.emit('app:close-requested', 1);
    expect(store.getState().dialogs).toHaveLength(1);
    expect(topDialog(store)).toMatchObject({ title: 'Выход', message: '1 вкладка не сохранена. Сохранить перед выходом?' });
    expect(api.quit).toHaveBeenCalledTimes(1);
  });
});
