import type { Example, KV, Request } from './types';

// Open example editors save on their own timer; whatever rewrites a request file first flushes
// them (or cancels them when the file goes away).

export interface ExampleEditor {
  flush(): Promise<void>;
  cancel(): void;
}

const editors = new Map<string, Set<ExampleEditor>>();

const under = (path: string, root: string) => path === root || path.startsWith(`${root}/`);

export const ExampleEditorRegistry = {
  /** Registers an editor of the request at `path`; the result unregisters it. */
  register(path: string, editor: ExampleEditor): () => void {
    let set = editors.get(path);
    if (!set) editors.set(path, (set = new Set()));
    set.add(editor);
    return () => {
      set!.delete(editor);
      if (set!.size === 0 && editors.get(path) === set) editors.delete(path);
    };
  },

  /** Saves the pending edits of every editor at or under `path` and waits for them. */
  async flushUnder(path: string): Promise<void> {
    const pending: Promise<void>[] = [];
    for (const [key, set] of editors) {
      if (under(key, path)) for (const editor of set) pending.push(editor.flush());
    }
    // An editor reports its own failure; the write that asked for the flush goes on.
    await Promise.allSettled(pending);
  },

  cancelAll(): void {
    for (const set of editors.values()) for (const editor of set) editor.cancel();
  },

  cancelUnder(path: string): void {
    for (const [key, set] of editors) {
      if (under(key, path)) for (const editor of set) editor.cancel();
    }
  },
};

/** The request stored with an example: as written, with its query, enabled headers and body. */
export function exampleFromSend(draft: Request): NonNullable<Example['request']> {
  const isGraphQL = draft.type === 'graphql';
  const out: NonNullable<Example['request']> = {
    method: isGraphQL ? 'POST' : (draft.method ?? ''),
    url: draft.url ?? '',
    headers: (draft.headers ?? []).filter((h: KV) => !h.disabled && h.name !== ''),
  };
  if (isGraphQL) {
    const payload: Record<string, unknown> = { query: draft.graphql?.query ?? '' };
    const variables = draft.graphql?.variables ?? '';
    if (variables.trim() !== '') {
      try {
        payload.variables = JSON.parse(variables);
      } catch {
        payload.variables = variables;
      }
    }
    out.body = { type: 'json', json: JSON.stringify(payload, null, 2) };
  } else if (draft.body && draft.body.type !== 'none') {
    out.body = draft.body;
  }
  return out;
}
