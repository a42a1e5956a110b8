// For the stores' unit tests: an application object whose long calls stay pending until a test
// answers them, whose events a test pushes, and an AppStore over it.

import { vi } from 'vitest';
import type { Api } from '../core/api';
import { createAppStore } from '../core/store';
import type { CollectionInfo, TreeNode } from '../core/types';

export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

export const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

export function collection(path = '/c', tree?: TreeNode): CollectionInfo {
  return {
    path,
    name: 'C',
    tree: tree ?? { kind: 'folder', relPath: '', name: 'C', children: [] },
    settings: { name: 'C' },
    environments: [],
    activeEnv: 'dev.yaml',
    problems: [],
    current: {},
  };
}

export function fakeApi() {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const pending = new Map<string, ReturnType<typeof deferred<unknown>>[]>();
  /** A call that stays open until `answer` or `refuse`. */
  const held = (method: string) =>
    vi.fn((..._args: unknown[]) => {
      const d = deferred<unknown>();
      pending.set(method, [...(pending.get(method) ?? []), d]);
      return d.promise;
    });
  const on = vi.fn((name: string, handler: (payload: any) => void) => {
    const set = listeners.get(name) ?? new Set();
    set.add(handler);
    listeners.set(name, set);
    return () => set.delete(handler);
  });
  const api = {
    on,
    onRunItem: (handler: (item: any) => void) => on('run:item', handler),
    onScenarioItem: (handler: (item: any) => void) => on('scenario:item', handler),
    runCollection: held('runCollection'),
    runScenario: held('runScenario'),
    loadRun: held('loadRun'),
    cancelRun: vi.fn(async () => null),
    loadCancel: vi.fn(async () => null),
    mockStart: vi.fn(async (port: number, _env?: string): Promise<unknown> => ({ running: true, url: `http://127.0.0.1:${port}`, routes: [] })),
    mockStop: vi.fn(async () => null),
    mockState: vi.fn(async (_env: string): Promise<unknown> => ({ running: false, url: '', routes: [] })),
    info: vi.fn(async () => collection()),
  };
  return {
    api,
    asApi: api as unknown as Api,
    emit(name: string, payload: unknown) {
      for (const handler of [...(listeners.get(name) ?? [])]) handler(structuredClone(payload));
    },
    subscribers: (name: string) => listeners.get(name)?.size ?? 0,
    answer(method: string, value: unknown) {
      pending.get(method)?.shift()?.resolve(value);
    },
    refuse(method: string, reason: unknown) {
      pending.get(method)?.shift()?.reject(reason);
    },
  };
}

export function appOver(api: Api, info: CollectionInfo | null = collection()) {
  const app = createAppStore(api);
  app.getState().setInfo(info);
  return app;
}

export const texts = (app: ReturnType<typeof appOver>) => app.getState().toasts.map((x) => `${x.kind}: ${x.text}`);
