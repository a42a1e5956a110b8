// A response made an example: its status, the headers worth keeping, its body and the request as
// written.

import { exampleFromSend } from '../core/examples';
import type { Example, Request } from '../core/types';
import type { ResponseRecord } from './types';

export const MAX_EXAMPLE_BYTES = 5242880;

/** Headers that describe one transfer rather than the answer. */
const transferHeaders = new Set(['content-length', 'transfer-encoding', 'connection', 'keep-alive', 'date', 'content-encoding', 'set-cookie']);

export function exampleHeaders(headers: readonly { name: string; value: string }[] | null | undefined): { name: string; value: string }[] {
  return (headers ?? []).filter((h) => !transferHeaders.has(h.name.toLowerCase())).map((h) => ({ name: h.name, value: h.value }));
}

/** Whether a response can become an example: not cut, and at most 5 MiB. */
export function fitsExample(response: ResponseRecord): boolean {
  return !response.truncated && (response.size ?? 0) <= MAX_EXAMPLE_BYTES;
}

export function exampleFromResponse(response: ResponseRecord, draft: Request, fallbackName: string): Example {
  const name = `${response.status ?? ''} ${response.statusText ?? ''}`.trim() || fallbackName;
  const example: Example = {
    name,
    status: response.status ?? 0,
    headers: exampleHeaders(response.headers),
    body: response.body ?? '',
    request: exampleFromSend(draft),
  };
  if (response.bodyEncoding === 'base64') example.bodyEncoding = 'base64';
  return example;
}
