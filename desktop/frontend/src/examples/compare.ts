// Two responses compared: their bodies as shown, the structural differences of JSON bodies and
// the header differences per name.

import { childPath, type Json } from '../response/tree';

export interface Side {
  label: string;
  status: number;
  headers: { name: string; value: string }[];
  body: string;
  /** The body is base64. */
  binary: boolean;
}

/** Headers that change from one answer to the next whatever the server does. */
export const SERVICE_HEADERS: ReadonlySet<string> = new Set([
  'date',
  'age',
  'expires',
  'last-modified',
  'etag',
  'x-request-id',
  'x-correlation-id',
  'x-trace-id',
  'traceparent',
  'cf-ray',
  'server-timing',
  'x-runtime',
  'content-length',
  'set-cookie',
  'x-corvane-mock',
]);

export const MAX_DIFFERENCES = 500;
export const LISTED_DIFFERENCES = 200;
export const VALUE_CHARS = 80;

export interface Difference {
  kind: 'added' | 'removed' | 'changed';
  path: string;
  before?: Json;
  after?: Json;
}

/** Object members sorted by name, at every depth. */
export function sortMembers(value: Json): Json {
  if (Array.isArray(value)) return value.map(sortMembers);
  if (value === null || typeof value !== 'object') return value;
  const out: { [key: string]: Json } = {};
  for (const key of Object.keys(value).sort()) out[key] = sortMembers(value[key]);
  return out;
}

const isObject = (v: Json): v is { [key: string]: Json } => v !== null && typeof v === 'object' && !Array.isArray(v);

/** The differences from `a` (the earlier side) to `b`, at most `limit` of them. */
export function structuralDiff(a: Json, b: Json, limit = MAX_DIFFERENCES): Difference[] {
  const out: Difference[] = [];
  const walk = (x: Json, y: Json, path: string) => {
    if (out.length >= limit) return;
    if (Array.isArray(x) && Array.isArray(y)) {
      const n = Math.max(x.length, y.length);
      for (let i = 0; i < n && out.length < limit; i++) {
        const p = childPath(path, i);
        if (i >= y.length) out.push({ kind: 'removed', path: p, before: x[i] });
        else if (i >= x.length) out.push({ kind: 'added', path: p, after: y[i] });
        else walk(x[i], y[i], p);
      }
      return;
    }
    if (isObject(x) && isObject(y)) {
      for (const key of Object.keys(x)) {
        if (out.length >= limit) return;
        const p = childPath(path, key);
        if (!Object.prototype.hasOwnProperty.call(y, key)) out.push({ kind: 'removed', path: p, before: x[key] });
        else walk(x[key], y[key], p);
      }
      for (const key of Object.keys(y)) {
        if (out.length >= limit) return;
        if (!Object.prototype.hasOwnProperty.call(x, key)) out.push({ kind: 'added', path: childPath(path, key), after: y[key] });
      }
      return;
    }
    if (JSON.stringify(x) !== JSON.stringify(y)) out.push({ kind: 'changed', path, before: x, after: y });
  };
  walk(a, b, '$');
  return out;
}

/** A value in the list: compact JSON, cut to 79 characters and "…" when longer. */
export function shortValue(value: Json | undefined): string {
  const text = JSON.stringify(value ?? null);
  return text.length > VALUE_CHARS ? `${text.slice(0, VALUE_CHARS - 1)}…` : text;
}

/** The headers as sorted lines of lower-cased name, ": " and value. */
export function headerLines(headers: readonly { name: string; value: string }[], ignoreService: boolean): string[] {
  return headers
    .filter((h) => !ignoreService || !SERVICE_HEADERS.has(h.name.toLowerCase()))
    .map((h) => `${h.name.toLowerCase()}: ${h.value}`)
    .sort();
}

/** How many header names have lines that differ between the sides. */
export function headerDifferences(a: readonly string[], b: readonly string[]): number {
  const byName = (lines: readonly string[]) => {
    const map = new Map<string, string[]>();
    for (const line of lines) {
      const name = line.slice(0, line.indexOf(':'));
      map.set(name, [...(map.get(name) ?? []), line]);
    }
    return map;
  };
  const x = byName(a);
  const y = byName(b);
  let count = 0;
  for (const name of new Set([...x.keys(), ...y.keys()])) {
    if ((x.get(name) ?? []).join('\n') !== (y.get(name) ?? []).join('\n')) count++;
  }
  return count;
}

function parse(text: string): { ok: true; value: Json } | { ok: false } {
  try {
    return { ok: true, value: JSON.parse(text) as Json };
  } catch {
    return { ok: false };
  }
}

export interface CompareOptions {
  ignoreOrder: boolean;
  ignoreService: boolean;
}

export interface Comparison {
  structural: boolean;
  /** The texts shown: the earlier side's and the current one's. */
  before: string;
  after: string;
  sameBody: boolean;
  differences: Difference[];
  headersBefore: string[];
  headersAfter: string[];
  headerDiffs: number;
}

export function compareSides(before: Side, after: Side, options: CompareOptions, binaryText: string): Comparison {
  const x = before.binary ? null : parse(before.body);
  const y = after.binary ? null : parse(after.body);
  const structural = !!x?.ok && !!y?.ok;
  let beforeText = before.binary ? binaryText : before.body;
  let afterText = after.binary ? binaryText : after.body;
  let differences: Difference[] = [];
  if (x?.ok && y?.ok) {
    const a = options.ignoreOrder ? sortMembers(x.value) : x.value;
    const b = options.ignoreOrder ? sortMembers(y.value) : y.value;
    beforeText = JSON.stringify(a, null, 2);
    afterText = JSON.stringify(b, null, 2);
    differences = structuralDiff(a, b);
  }
  const sameBody = before.binary || after.binary ? before.body === after.body : beforeText === afterText;
  const headersBefore = headerLines(before.headers, options.ignoreService);
  const headersAfter = headerLines(after.headers, options.ignoreService);
  return {
    structural,
    before: beforeText,
    after: afterText,
    sameBody,
    differences,
    headersBefore,
    headersAfter,
    headerDiffs: headerDifferences(headersBefore, headersAfter),
  };
}
