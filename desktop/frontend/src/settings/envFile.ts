// Variables from a text file dropped on the environments dialog: a Postman environment export
// (JSON) or a .env file (NAME=value lines).

import type { Variable } from '../core/types';

type Row = { key?: unknown; value?: unknown; type?: unknown };

function postmanRows(doc: unknown): Row[] | null {
  if (!doc || typeof doc !== 'object') return null;
  const top = doc as { values?: unknown; environment?: { values?: unknown } };
  if (Array.isArray(top.values)) return top.values as Row[];
  if (top.environment && typeof top.environment === 'object' && Array.isArray(top.environment.values)) return top.environment.values as Row[];
  return null;
}

const line = /^\s*(?:export\s+)?([A-Za-z_][A-Za-z0-9_.-]*)\s*=\s*(.*)$/;

function envValue(raw: string): string {
  const value = raw.trim();
  const quote = value[0];
  if (quote === '"' || quote === "'") {
    // A quoted value keeps everything inside, a "#" too; a comment may follow the closing quote.
    for (let end = value.indexOf(quote, 1); end > 0; end = value.indexOf(quote, end + 1)) {
      const rest = value.slice(end + 1);
      if (rest === '' || /^\s+#/.test(rest)) return value.slice(1, end);
    }
  }
  return value.replace(/\s+#.*$/, '');
}

/** The variables a dropped file holds; none when it is neither kind. */
export function variablesFromFile(text: string): Variable[] {
  let doc: unknown;
  let isJSON = true;
  try {
    doc = JSON.parse(text);
  } catch {
    isJSON = false;
  }
  if (isJSON) {
    return (postmanRows(doc) ?? [])
      .filter((row) => row && typeof row === 'object' && typeof row.key === 'string' && row.key !== '')
      .map((row) => {
        const v: Variable = { name: row.key as string, value: row.value === undefined || row.value === null ? '' : String(row.value) };
        if (row.type === 'secret') v.secret = true;
        return v;
      });
  }
  const out: Variable[] = [];
  for (const row of textLines(text)) {
    const m = line.exec(row);
    if (m) out.push({ name: m[1], value: envValue(m[2]) });
  }
  return out;
}

function textLines(text: string): string[] {
  return text.replace(/^\uFEFF/, '').split(/\r?\n/);
}

/** The name of an environment made from a file: no leading ".", no .json/.env/.postman_environment ending. */
export function environmentName(fileName: string): string {
  return fileName.replace(/(\.(json|env|postman_environment))+$/i, '').replace(/^\./, '');
}

/** `incoming` over `existing`: variables of the same names are replaced and move to the end. */
export function mergeVariables(existing: readonly Variable[], incoming: readonly Variable[]): Variable[] {
  const last = new Map<string, Variable>();
  for (const v of incoming) {
    last.delete(v.name);
    last.set(v.name, v);
  }
  return [...existing.filter((v) => !last.has(v.name)), ...last.values()];
}
