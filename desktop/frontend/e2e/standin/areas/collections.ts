// Collections, items, sending and history.

import type { Execution, Request } from '../../../src/core/types';
import type { Handler, StandIn } from '../index';
import { DEMO_PATH } from '../demo';
import * as model from '../model';

export default function collections(s: StandIn): Record<string, Handler> {
  const { state } = s;
  const sends = new Map<string, (execution: Execution) => void>();
  const info = () => model.info(s.ws(), state.lastEnv[s.ws().path] ?? '');
  const baseDir = () => state.config.baseDir || '/home/user/Videdezo';

  function open(folder: string) {
    const c = state.collections.get(folder)!;
    state.open = c;
    state.config.recent = [folder, ...(state.config.recent ?? []).filter((p) => p !== folder)].slice(0, 10);
    return model.info(c, state.lastEnv[folder] ?? '');
  }

  function create(folder: string, name: string) {
    state.dirs.delete(folder);
    state.collections.set(folder, {
      path: folder,
      name,
      settings: { name },
      environments: [],
      items: [],
      requests: new Map(),
      problems: [],
    });
  }

  return {
    InitialCollection: () => s.options.initial ?? '',
    GetConfig: () => ({ ...state.config, baseDir: baseDir() }),
    SaveConfig: (config: { timeoutSec?: number; baseDir?: string }) => {
      state.config.timeoutSec = config.timeoutSec && config.timeoutSec > 0 ? config.timeoutSec : 30;
      state.config.baseDir = config.baseDir?.startsWith('/') ? config.baseDir : '';
    },
    PickDirectory: () => '',
    NewCollection: (name: string) => {
      const trimmed = name.trim();
      if (!trimmed) throw 'имя не может быть пустым';
      const folder = `${baseDir()}/${model.slug(trimmed)}`;
      if (state.collections.has(folder)) throw `папка ${folder} уже существует и не пуста`;
      create(folder, trimmed);
      return open(folder);
    },
    OpenCollection: (folder: string, createFlag: boolean) => {
      if (!state.collections.has(folder)) {
        if (!state.dirs.has(folder) && !createFlag) throw 'DIR_NOT_FOUND';
        if (!createFlag) throw 'NOT_A_COLLECTION';
        create(folder, folder.slice(folder.lastIndexOf('/') + 1));
      }
      return open(folder);
    },
    OpenDemo: () => {
      if (!state.collections.has(DEMO_PATH)) throw 'demo is missing';
      return open(DEMO_PATH);
    },
    CloseCollection: () => {
      state.open = null;
    },
    Reload: () => info(),
    Info: () => info(),
    RemoveRecent: (folder: string) => {
      state.config.recent = (state.config.recent ?? []).filter((p) => p !== folder);
      return state.config.recent;
    },
    Tree: () => model.tree(s.ws()),
    GetRequest: (path: string) => model.getRequest(s.ws(), path),
    SaveRequest: (request: Request) => model.saveRequest(s.ws(), request),
    CreateRequest: (folder: string, name: string, method: string) => model.createRequest(s.ws(), folder, { name, method: method || 'GET' }),
    CreateRequestFrom: (folder: string, request: Partial<Request>) => model.createRequest(s.ws(), folder, request),
    CreateFolder: (parent: string, name: string) => model.createFolder(s.ws(), parent, name),
    Rename: (path: string, name: string) => model.rename(s.ws(), path, name),
    DuplicateRequest: (path: string) => model.duplicate(s.ws(), path),
    MoveItemBefore: (path: string, folder: string, before: string) => model.move(s.ws(), path, folder, before),
    Delete: (path: string) => model.remove(s.ws(), path),
    SetActiveEnv: (file: string) => {
      if (state.open) state.lastEnv[state.open.path] = file;
    },
    Send: (sendId: string, request: Request) => {
      s.ws();
      sends.get(sendId)?.({ error: 'context canceled', cancelled: true });
      return new Promise<Execution>((resolve) => {
        const timer = setTimeout(() => {
          sends.delete(sendId);
          resolve({
            method: request.method,
            url: request.url,
            status: 200,
            statusText: 'OK',
            headers: [{ name: 'Content-Type', value: 'application/json' }],
            body: '[]',
            bodyEncoding: 'utf8',
            size: 2,
            timings: { total: 12 },
          });
        }, s.options.sendMs ?? 50);
        sends.set(sendId, (execution) => {
          clearTimeout(timer);
          sends.delete(sendId);
          resolve(execution);
        });
      });
    },
    CancelSend: (sendId: string) => {
      sends.get(sendId)?.({ error: 'context canceled', cancelled: true });
    },
    History: () => [],
    ClearHistory: () => undefined,
  };
}
