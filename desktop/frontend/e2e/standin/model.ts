// An open collection in memory: the folders and requests in display order, the requests' records
// by path, and the edits the tree makes to them.

import type { CollectionInfo, Environment, Problem, Request, Settings, TreeNode } from '../../src/core/types';

export interface Item {
  kind: 'folder' | 'request';
  relPath: string;
  name: string;
  children: Item[];
}

export interface Collection {
  path: string;
  name: string;
  settings: Settings;
  environments: Environment[];
  items: Item[];
  requests: Map<string, Request>;
  problems: Problem[];
}

export const copy = <T>(value: T): T => (value === undefined ? value : JSON.parse(JSON.stringify(value)));

export function slug(name: string): string {
  const s = name
    .toLowerCase()
    .replace(/[^\p{L}\p{N}]+/gu, '-')
    .replace(/^-+|-+$/g, '');
  return s || 'untitled';
}

const parentOf = (path: string) => (path.includes('/') ? path.slice(0, path.lastIndexOf('/')) : '');
const join = (folder: string, name: string) => (folder ? `${folder}/${name}` : name);

function childrenOf(c: Collection, folder: string): Item[] | undefined {
  if (folder === '') return c.items;
  const found = find(c, folder);
  return found?.item.kind === 'folder' ? found.item.children : undefined;
}

export function find(c: Collection, path: string, list = c.items): { item: Item; list: Item[] } | undefined {
  for (const item of list) {
    if (item.relPath === path) return { item, list };
    if (item.kind === 'folder' && path.startsWith(`${item.relPath}/`)) return find(c, path, item.children);
  }
  return undefined;
}

function freePath(c: Collection, folder: string, base: string, ext: string): string {
  for (let n = 1; ; n++) {
    const candidate = join(folder, `${base}${n > 1 ? `-${n}` : ''}${ext}`);
    if (!find(c, candidate)) return candidate;
  }
}

function failNotFound(path: string): never {
  throw `запрос "${path}" не найден`;
}

export function tree(c: Collection): TreeNode {
  const node = (item: Item): TreeNode => {
    if (item.kind === 'folder') return { kind: 'folder', relPath: item.relPath, name: item.name, children: item.children.map(node) };
    const r = c.requests.get(item.relPath);
    return {
      kind: 'request',
      relPath: item.relPath,
      name: r?.name ?? item.name,
      type: r?.type === 'http' ? '' : (r?.type ?? ''),
      method: r?.method ?? '',
      invalid: r?.type === 'invalid',
      examples: (r?.examples ?? []).map((e) => ({ name: e.name, status: e.status })),
    };
  };
  return { kind: 'folder', relPath: '', name: c.name, children: c.items.map(node) };
}

export function info(c: Collection, activeEnv: string, current: CollectionInfo['current'] = {}): CollectionInfo {
  return {
    path: c.path,
    name: c.name,
    tree: tree(c),
    settings: copy(c.settings),
    environments: copy(c.environments),
    activeEnv,
    problems: copy(c.problems),
    current,
  };
}

export function getRequest(c: Collection, path: string): Request {
  const r = c.requests.get(path);
  if (!r || r.type === 'invalid') failNotFound(path);
  return copy(r);
}

export function saveRequest(c: Collection, request: Request): Request {
  if (!c.requests.has(request.relPath)) failNotFound(request.relPath);
  const stored = copy({ ...request, method: (request.method ?? 'GET').toUpperCase() });
  c.requests.set(request.relPath, stored);
  const found = find(c, request.relPath);
  if (found) found.item.name = stored.name;
  return copy(stored);
}

export function createRequest(c: Collection, folder: string, draft: Partial<Request>): Request {
  const list = childrenOf(c, folder);
  if (!list) throw `папка "${folder}" не найдена`;
  const name = draft.name || 'Новый запрос';
  const relPath = freePath(c, folder, slug(name), '.yaml');
  const request: Request = { type: 'http', method: 'GET', url: '', ...copy(draft), name, relPath };
  c.requests.set(relPath, request);
  list.push({ kind: 'request', relPath, name, children: [] });
  return copy(request);
}

export function createFolder(c: Collection, parent: string, name: string): string {
  const list = childrenOf(c, parent);
  if (!list) throw `папка "${parent}" не найдена`;
  const relPath = freePath(c, parent, slug(name), '');
  list.push({ kind: 'folder', relPath, name, children: [] });
  return relPath;
}

/** Gives an item and everything inside it a new path. */
function repath(c: Collection, item: Item, to: string) {
  const from = item.relPath;
  const walk = (it: Item) => {
    const next = to + it.relPath.slice(from.length);
    const r = c.requests.get(it.relPath);
    if (r) {
      c.requests.delete(it.relPath);
      c.requests.set(next, { ...r, relPath: next });
    }
    it.relPath = next;
    it.children.forEach(walk);
  };
  walk(item);
}

export function rename(c: Collection, path: string, name: string): string {
  const found = find(c, path);
  if (!found) failNotFound(path);
  const { item } = found;
  const to = item.kind === 'folder' ? freePath(c, parentOf(path), slug(name), '') : freePath(c, parentOf(path), slug(name), '.yaml');
  repath(c, item, to);
  item.name = name;
  const r = c.requests.get(to);
  if (r) r.name = name;
  return to;
}

export function duplicate(c: Collection, path: string): Request {
  const source = getRequest(c, path);
  return createRequest(c, parentOf(path), { ...source, name: `${source.name} copy` });
}

export function move(c: Collection, path: string, folder: string, before: string): string {
  const found = find(c, path);
  if (!found) failNotFound(path);
  const target = childrenOf(c, folder);
  if (!target) throw `папка "${folder}" не найдена`;
  found.list.splice(found.list.indexOf(found.item), 1);
  const base = path.slice(path.lastIndexOf('/') + 1);
  const to = parentOf(path) === folder ? path : join(folder, base);
  repath(c, found.item, to);
  const at = before ? target.findIndex((x) => x.relPath === before) : -1;
  if (at < 0) target.push(found.item);
  else target.splice(at, 0, found.item);
  return to;
}

export function remove(c: Collection, path: string): void {
  const found = find(c, path);
  if (!found) failNotFound(path);
  found.list.splice(found.list.indexOf(found.item), 1);
  for (const key of [...c.requests.keys()]) if (key === path || key.startsWith(`${path}/`)) c.requests.delete(key);
}
