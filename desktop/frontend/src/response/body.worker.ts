// Parses one large JSON body off the page's thread, and answers for it: the indented text in
// pieces, the tree's rows and single values. The body arrives in pieces; questions asked before
// the last piece wait for it.

import type { FromWorker, ToWorker } from './source';
import { chunksOf, copyText, treeRows, valueAt, type Json } from './tree';

let pieces: string[] = [];
let body: string | null = null;
let parsed: { ok: true; doc: Json } | { ok: false } | undefined;
let pretty: string[] | undefined;
let waiting: ToWorker[] = [];

function doc() {
  if (!parsed) {
    try {
      parsed = { ok: true, doc: JSON.parse(body ?? '') as Json };
    } catch {
      parsed = { ok: false };
    }
    body = '';
  }
  return parsed;
}

const post = (message: FromWorker) => (self as unknown as Worker).postMessage(message);

function answer(m: ToWorker) {
  switch (m.type) {
    case 'pretty': {
      const p = doc();
      if (p.ok) {
        pretty ??= chunksOf(JSON.stringify(p.doc, null, 2));
        for (const text of pretty) post({ type: 'chunk', id: m.id, text });
      }
      post({ type: 'done', id: m.id, ok: p.ok });
      break;
    }
    case 'rows': {
      const p = doc();
      post({ type: 'rows', id: m.id, rows: p.ok ? treeRows(p.doc, m.state) : null });
      break;
    }
    case 'value': {
      const p = doc();
      post({ type: 'value', id: m.id, text: p.ok ? copyText(valueAt(p.doc, m.ref)) : '' });
      break;
    }
  }
}

self.onmessage = (e: MessageEvent<ToWorker>) => {
  const m = e.data;
  if (m.type !== 'load') {
    if (body === null) waiting.push(m);
    else answer(m);
    return;
  }
  pieces.push(m.piece);
  if (!m.last) return;
  body = pieces.join('');
  pieces = [];
  const queued = waiting;
  waiting = [];
  for (const q of queued) answer(q);
};
