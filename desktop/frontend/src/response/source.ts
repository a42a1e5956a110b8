// One JSON body as the views read it: its indented text in pieces, the rows of its tree and the
// value of one node. A body past about 1 MB is parsed and indented in a worker, so the page never
// blocks on it; a smaller one is handled in the page.

import { CHUNK_CHARS, copyText, treeRows, valueAt, type Json, type TreeRow, type TreeState } from './tree';

export const WORKER_THRESHOLD = 1048576;
/** Characters handed to the worker in one message. */
const POST_CHARS = 2097152;

export interface JsonSource {
  /** The indented text, piece by piece; `done(false)` when the body is not JSON. Gives a cancel. */
  pretty(chunk: (text: string) => void, done: (ok: boolean) => void): () => void;
  /** The tree's rows; null when the body is not JSON. */
  rows(state: TreeState): Promise<TreeRow[] | null>;
  /** The copy text of one node. */
  value(ref: (string | number)[]): Promise<string>;
  dispose(): void;
}

type Parsed = { ok: true; doc: Json } | { ok: false };

function parse(body: string): Parsed {
  try {
    return { ok: true, doc: JSON.parse(body) as Json };
  } catch {
    return { ok: false };
  }
}

function localSource(body: string): JsonSource {
  let parsed: Parsed | undefined;
  const doc = () => (parsed ??= parse(body));
  return {
    pretty(chunk, done) {
      const p = doc();
      if (p.ok) chunk(JSON.stringify(p.doc, null, 2));
      done(p.ok);
      return () => {};
    },
    async rows(state) {
      const p = doc();
      return p.ok ? treeRows(p.doc, state) : null;
    },
    async value(ref) {
      const p = doc();
      return p.ok ? copyText(valueAt(p.doc, ref)) : '';
    },
    dispose() {},
  };
}

/** Messages to the worker and back. */
export type ToWorker =
  | { type: 'load'; piece: string; last: boolean }
  | { type: 'pretty'; id: number }
  | { type: 'rows'; id: number; state: TreeState }
  | { type: 'value'; id: number; ref: (string | number)[] };

export type FromWorker =
  | { type: 'chunk'; id: number; text: string }
  | { type: 'done'; id: number; ok: boolean }
  | { type: 'rows'; id: number; rows: TreeRow[] | null }
  | { type: 'value'; id: number; text: string };

function workerSource(body: string, worker: Worker): JsonSource {
  let seq = 0;
  const waiting = new Map<number, (message: FromWorker) => void>();
  worker.onmessage = (e: MessageEvent<FromWorker>) => waiting.get(e.data.id)?.(e.data);
  // Handing over a large text costs its copying on this thread: a few megabytes per task.
  let at = 0;
  const handOver = () => {
    const end = Math.min(body.length, at + POST_CHARS);
    worker.postMessage({ type: 'load', piece: body.slice(at, end), last: end >= body.length } satisfies ToWorker);
    at = end;
    if (at < body.length) setTimeout(handOver, 0);
  };
  handOver();
  const ask = <T>(message: (id: number) => ToWorker, pick: (m: FromWorker) => T): Promise<T> =>
    new Promise((resolve) => {
      const id = ++seq;
      waiting.set(id, (m) => {
        waiting.delete(id);
        resolve(pick(m));
      });
      worker.postMessage(message(id));
    });
  return {
    pretty(chunk, done) {
      const id = ++seq;
      waiting.set(id, (m) => {
        if (m.type === 'chunk') chunk(m.text);
        else if (m.type === 'done') {
          waiting.delete(id);
          done(m.ok);
        }
      });
      worker.postMessage({ type: 'pretty', id } satisfies ToWorker);
      // The worker sends its pieces at once; a cancelled view only stops listening.
      return () => waiting.delete(id);
    },
    rows: (state) => ask((id) => ({ type: 'rows', id, state }), (m) => (m.type === 'rows' ? m.rows : null)),
    value: (ref) => ask((id) => ({ type: 'value', id, ref }), (m) => (m.type === 'value' ? m.text : '')),
    dispose() {
      waiting.clear();
      worker.terminate();
    },
  };
}

function startWorker(): Worker | null {
  try {
    return new Worker(new URL('./body.worker.ts', import.meta.url), { type: 'module' });
  } catch {
    return null;
  }
}

// One source per shown body; the big ones keep a worker, so only the latest of those is kept.
const sources = new WeakMap<object, JsonSource>();
let big: { owner: object; source: JsonSource } | null = null;

/** The source of a response's body, made once per response record. */
export function jsonSource(owner: object, body: string): JsonSource {
  const known = sources.get(owner);
  if (known) return known;
  let source: JsonSource;
  const worker = body.length > WORKER_THRESHOLD ? startWorker() : null;
  if (worker) {
    source = workerSource(body, worker);
    if (big) {
      big.source.dispose();
      sources.delete(big.owner);
    }
    big = { owner, source };
  } else {
    source = localSource(body);
  }
  sources.set(owner, source);
  return source;
}

/** Characters searched for a line break in one step. */
const SCAN_WINDOW = 1048576;

/**
 * Hands a text that is already at hand over in pieces cut at line breaks; a large one is cut a
 * few pieces per task, so that even one line of many megabytes is looked through in steps.
 */
export function feedText(text: string, push: (piece: string) => void, end: () => void): () => void {
  if (text.length <= WORKER_THRESHOLD) {
    push(text);
    end();
    return () => {};
  }
  let at = 0;
  let scan = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const step = () => {
    const started = performance.now();
    while (at < text.length && performance.now() - started < 8) {
      const target = Math.max(scan, at + CHUNK_CHARS);
      if (target >= text.length) {
        push(text.slice(at));
        at = text.length;
        break;
      }
      const window = text.slice(target, target + SCAN_WINDOW);
      const nl = window.indexOf('\n');
      if (nl < 0) {
        scan = target + window.length;
        continue;
      }
      push(text.slice(at, target + nl + 1));
      at = scan = target + nl + 1;
    }
    if (at >= text.length) end();
    else timer = setTimeout(step, 0);
  };
  step();
  return () => clearTimeout(timer);
}
