// Runs, imports and the cURL converters; the runner and import areas add theirs here.

import type { Handler } from '../index';

export default function runs(): Record<string, Handler> {
  return {
    CopyAsCurl: (request: { method?: string; url?: string }) => `curl -X ${request.method ?? 'GET'} '${request.url ?? ''}'`,
  };
}
