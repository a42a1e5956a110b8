// The JSON tree as rows: which nodes are open, how many entries each shows, and the path of every
// node. Only the rows of open nodes are made, so a large document costs what is shown. The same
// code runs in the page and in the body worker.

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

export const FIRST_ENTRIES = 100;
export const MORE_ENTRIES = 500;
/** A child of the root starts open when it holds at most this many entries. */
export const OPEN_LIMIT = 50;
/** Longer strings are cut in the row; copying the value gives all of it. */
const SHOWN_CHARS = 400;

const identifier = /^[\p{L}_$][\p{L}\p{N}_$]*$/u;

export function childPath(parent: string, key: string | number): string {
  if (typeof key === 'number') return `${parent}[${key}]`;
  return identifier.test(key) ? `${parent}.${key}` : `${parent}[${JSON.stringify(key)}]`;
}

export type ValueKind = 'object' | 'array' | 'string' | 'number' | 'boolean' | 'null';

export function kindOf(value: Json): ValueKind {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'array';
  return typeof value as 'object' | 'string' | 'number' | 'boolean';
}

function entryCount(value: Json): number {
  if (Array.isArray(value)) return value.length;
  if (value !== null && typeof value === 'object') return Object.keys(value).length;
  return 0;
}

/** Nodes the user opened or closed, and how many "show more" steps each took. */
export interface TreeState {
  toggled: Record<string, boolean>;
  more: Record<string, number>;
}

export const emptyTreeState = (): TreeState => ({ toggled: {}, more: {} });

export interface NodeRow {
  type: 'node';
  path: string;
  /** The keys from the root, to find the node again. */
  ref: (string | number)[];
  depth: number;
  /** Absent for the root. */
  key?: string | number;
  kind: ValueKind;
  /** Entries of an object or array. */
  count: number;
  open: boolean;
  /** The value as shown, for strings, numbers, booleans and null. */
  text?: string;
}

export interface MoreRow {
  type: 'more';
  path: string;
  depth: number;
  remaining: number;
}

export type TreeRow = NodeRow | MoreRow;

/** Whether a node starts open: the root, and the root's children with at most 50 entries. */
export function startsOpen(depth: number, count: number): boolean {
  return depth === 0 || (depth === 1 && count <= OPEN_LIMIT);
}

export function isOpen(state: TreeState, path: string, depth: number, count: number): boolean {
  const toggled = state.toggled[path];
  return toggled ?? startsOpen(depth, count);
}

export function shownEntries(state: TreeState, path: string): number {
  return FIRST_ENTRIES + MORE_ENTRIES * (state.more[path] ?? 0);
}

function scalarText(value: Json): string {
  if (typeof value === 'string') {
    const cut = value.length > SHOWN_CHARS ? `${value.slice(0, SHOWN_CHARS)}…` : value;
    return `"${cut}"`;
  }
  return String(value);
}

/** The rows of the document under the state: open nodes show their first entries, then "more". */
export function treeRows(doc: Json, state: TreeState): TreeRow[] {
  const rows: TreeRow[] = [];
  const visit = (value: Json, path: string, ref: (string | number)[], depth: number, key: string | number | undefined) => {
    const kind = kindOf(value);
    const count = entryCount(value);
    const container = kind === 'object' || kind === 'array';
    const open = container && count > 0 && isOpen(state, path, depth, count);
    const row: NodeRow = { type: 'node', path, ref, depth, kind, count, open };
    if (key !== undefined) row.key = key;
    if (!container) row.text = scalarText(value);
    rows.push(row);
    if (!open) return;
    const limit = Math.min(count, shownEntries(state, path));
    if (Array.isArray(value)) {
      for (let i = 0; i < limit; i++) visit(value[i], childPath(path, i), [...ref, i], depth + 1, i);
    } else {
      const object = value as { [key: string]: Json };
      let i = 0;
      for (const name in object) {
        if (i++ >= limit) break;
        visit(object[name], childPath(path, name), [...ref, name], depth + 1, name);
      }
    }
    if (count > limit) rows.push({ type: 'more', path, depth: depth + 1, remaining: count - limit });
  };
  visit(doc, '$', [], 0, undefined);
  return rows;
}

export function valueAt(doc: Json, ref: readonly (string | number)[]): Json | undefined {
  let node: Json | undefined = doc;
  for (const key of ref) {
    if (node === null || typeof node !== 'object') return undefined;
    node = (node as Record<string, Json>)[key as string];
  }
  return node;
}

/** What "copy value" copies: a string as it is, anything else as indented JSON. */
export function copyText(value: Json | undefined): string {
  if (typeof value === 'string') return value;
  return JSON.stringify(value ?? null, null, 2);
}

export const CHUNK_CHARS = 262144;

/** A text cut into pieces of about `size` characters, each ending at a line break when it can. */
export function chunksOf(text: string, size = CHUNK_CHARS): string[] {
  const chunks: string[] = [];
  let at = 0;
  while (at < text.length) {
    let end = Math.min(text.length, at + size);
    if (end < text.length) {
      const nl = text.indexOf('\n', end);
      end = nl < 0 ? text.length : nl + 1;
    }
    chunks.push(text.slice(at, end));
    at = end;
  }
  return chunks;
}
