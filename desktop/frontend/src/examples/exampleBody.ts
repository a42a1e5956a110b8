// What an example's response body is: its type from the Content-Type header, its kind and
// whether it can be previewed.

import type { Example, KV } from '../core/types';
import { mediaAddress } from '../response/body';

export type ExampleKind = 'json' | 'html' | 'xml' | 'javascript' | 'text';

/** The value of the example's Content-Type header, lower-cased. */
export function exampleType(headers: readonly KV[] | undefined): string {
  return (headers ?? []).find((h) => h.name.toLowerCase() === 'content-type')?.value.trim().toLowerCase() ?? '';
}

export function exampleKind(type: string, body: string): ExampleKind {
  if (type.includes('json') || (type === '' && /^\s*[[{]/.test(body))) return 'json';
  if (type.includes('html')) return 'html';
  if (type.includes('xml') || type.includes('svg')) return 'xml';
  if (type.includes('javascript')) return 'javascript';
  return 'text';
}

export function isBase64(example: Pick<Example, 'bodyEncoding'>): boolean {
  return example.bodyEncoding === 'base64';
}

export function previewable(example: Example): boolean {
  const type = exampleType(example.headers);
  const kind = exampleKind(type, example.body ?? '');
  return isBase64(example) || type.startsWith('image/') || kind === 'html' || kind === 'json';
}

/** What the preview shows. */
export type ExamplePreview =
  | { kind: 'empty' }
  | { kind: 'image'; address: string }
  | { kind: 'pdf'; address: string }
  | { kind: 'html'; body: string }
  | { kind: 'binary'; type: string }
  | { kind: 'text'; text: string; lang: ExampleKind };

export function examplePreview(example: Example): ExamplePreview {
  const body = example.body ?? '';
  const type = exampleType(example.headers);
  const binary = isBase64(example);
  if (body === '') return { kind: 'empty' };
  if (type.startsWith('image/')) {
    const address = mediaAddress(type, body, binary);
    if (address) return { kind: 'image', address };
  }
  if (binary) {
    const address = type.includes('application/pdf') ? mediaAddress(type, body, true) : null;
    return address ? { kind: 'pdf', address } : { kind: 'binary', type };
  }
  const kind = exampleKind(type, body);
  if (kind === 'html') return { kind: 'html', body };
  if (kind === 'json') {
    try {
      return { kind: 'text', text: JSON.stringify(JSON.parse(body), null, 2), lang: 'json' };
    } catch {
      return { kind: 'text', text: body, lang: 'json' };
    }
  }
  return { kind: 'text', text: body, lang: kind };
}

/** Outgoing and incoming events of a session example. */
export function eventCounts(events: readonly { kind: string }[]): { sent: number; got: number } {
  let sent = 0;
  let got = 0;
  for (const e of events) {
    if (e.kind === 'out') sent++;
    else if (e.kind === 'in') got++;
  }
  return { sent, got };
}
