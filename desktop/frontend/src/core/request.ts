// The two forms of a request: the stored one keeps its query only in `params`; the draft shows
// it in the address too. Unsaved edits are found by comparing the stored form's JSON text.

import type { KV, Request } from './types';

export interface ParsedAddress {
  base: string;
  params: KV[];
}

function decodePart(text: string): string {
  try {
    return decodeURIComponent(text.replace(/\+/g, ' '));
  } catch {
    return text;
  }
}

export function parseAddress(address: string): ParsedAddress {
  const hash = address.indexOf('#');
  const head = hash < 0 ? address : address.slice(0, hash);
  const question = head.indexOf('?');
  if (question < 0) return { base: address, params: [] };
  const params: KV[] = [];
  for (const piece of head.slice(question + 1).split('&')) {
    if (piece === '') continue;
    const eq = piece.indexOf('=');
    const name = eq < 0 ? piece : piece.slice(0, eq);
    const value = eq < 0 ? '' : piece.slice(eq + 1);
    params.push({ name: decodePart(name), value: decodePart(value) });
  }
  return { base: head.slice(0, question), params };
}

/** Written without any encoding: what the user typed is what the address shows. */
export function buildAddress(base: string, params: readonly KV[]): string {
  const pieces = params
    .filter((p) => !p.disabled && (p.name !== '' || p.value !== ''))
    .map((p) => (p.value === '' ? p.name : `${p.name}=${p.value}`));
  return pieces.length ? `${base}?${pieces.join('&')}` : base;
}

const nameStart = /[A-Za-z_]/;
const nameChar = /[A-Za-z0-9_.-]/;

export function pathVariablesOf(address: string): string[] {
  const cut = address.search(/[?#]/);
  const path = cut < 0 ? address : address.slice(0, cut);
  const names: string[] = [];
  for (let i = 0; i < path.length; ) {
    if (path[i] === '/' && path[i + 1] === ':' && i + 2 < path.length && nameStart.test(path[i + 2])) {
      let j = i + 3;
      while (j < path.length && nameChar.test(path[j])) j++;
      const name = path.slice(i + 2, j);
      if (!names.includes(name)) names.push(name);
      i = j;
    } else {
      i++;
    }
  }
  return names;
}

export function fromStored(request: Request): Request {
  const parsed = parseAddress(request.url ?? '');
  const params = [...parsed.params, ...(request.params ?? [])];
  return { ...request, params, url: buildAddress(parsed.base, params) };
}

// The stored form's keys always come out in this order, and nested records with sorted keys,
// so that the order in which an editor set them never makes a tab look edited.
const requestKeys = [
  'relPath', 'type', 'name', 'seq', 'method', 'url', 'params', 'pathVars', 'headers', 'auth', 'body',
  'scripts', 'docs', 'graphql', 'websocket', 'grpc', 'examples',
] as const;

function ordered(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(ordered);
  if (value && typeof value === 'object') {
    const out: Record<string, unknown> = {};
    for (const key of Object.keys(value).sort()) {
      const item = (value as Record<string, unknown>)[key];
      if (item !== undefined) out[key] = ordered(item);
    }
    return out;
  }
  return value;
}

export function toStored(draft: Request): Request {
  const url = draft.url ?? '';
  const source: Record<string, unknown> = { ...draft, url: parseAddress(url).base, params: draft.params ?? [] };
  if (draft.type === 'grpc') {
    delete source.pathVars;
  } else {
    const names = pathVariablesOf(url);
    if (names.length === 0) delete source.pathVars;
    else source.pathVars = names.map((name) => ({ name, value: draft.pathVars?.find((v) => v.name === name)?.value ?? '' }));
  }
  const out: Record<string, unknown> = {};
  for (const key of requestKeys) {
    if (source[key] !== undefined) out[key] = ordered(source[key]);
  }
  for (const key of Object.keys(source).sort()) {
    if (!(key in out) && source[key] !== undefined) out[key] = ordered(source[key]);
  }
  return out as unknown as Request;
}

const snapshots = new WeakMap<Request, string>();

export function requestSnapshot(draft: Request): string {
  let text = snapshots.get(draft);
  if (text === undefined) {
    text = JSON.stringify(toStored(draft));
    snapshots.set(draft, text);
  }
  return text;
}

interface Service {
  name: string;
  methods?: { name: string; fullName?: string; clientStreaming?: boolean; serverStreaming?: boolean }[];
}

export interface StreamingTab {
  draft: Request;
  grpcServices?: Service[];
}

export function isStreaming(tab: StreamingTab): boolean {
  const type = tab.draft.type;
  if (type === 'websocket' || type === 'sse') return true;
  if (type !== 'grpc') return false;
  const method = tab.draft.grpc?.method ?? '';
  if (!method) return false;
  for (const service of tab.grpcServices ?? []) {
    for (const m of service.methods ?? []) {
      if (m.fullName === method || `${service.name}/${m.name}` === method) return !!(m.clientStreaming || m.serverStreaming);
    }
  }
  return false;
}

export function isDirty(tab: { draft: Request; saved: string }): boolean {
  return requestSnapshot(tab.draft) !== tab.saved;
}
