// What the interface knows about {{name}} placeholders without sending anything: the known
// variables in the order the workspace resolves them, and the pieces the hints are built from.
// The real resolution happens in the application object; this is only the interface's view.

import type { CollectionInfo, Request, TreeNode } from '../core/types';
import { k, t } from '../i18n';

export interface KnownVariable {
  name: string;
  value: string;
  /** A display text: an environment's or folder's name, or a translated kind. */
  source: string;
  secret?: boolean;
  dynamic?: boolean;
}

/** Dynamic values with their descriptions (catalogue keys where they are words). */
export const dynamicVariables: readonly { name: string; description: string }[] = [
  { name: '$guid', description: 'UUID v4' },
  { name: '$randomUUID', description: 'UUID v4' },
  { name: '$timestamp', description: k('Unix-время, с') },
  { name: '$isoTimestamp', description: 'ISO 8601' },
  { name: '$randomInt', description: '0…1000' },
  { name: '$randomBoolean', description: 'true / false' },
  { name: '$randomFirstName', description: k('имя') },
  { name: '$randomLastName', description: k('фамилия') },
  { name: '$randomFullName', description: k('имя и фамилия') },
  { name: '$randomEmail', description: 'e-mail' },
  { name: '$randomAlphaNumeric', description: k('символ') },
  { name: '$randomPhoneNumber', description: k('телефон') },
];

/** "{{", one or more characters that are neither braces nor white space, "}}". */
export const placeholderPattern = /\{\{([^{}\s]+)\}\}/g;

export interface Placeholder {
  name: string;
  /** Offsets of the opening and just past the closing braces. */
  from: number;
  to: number;
}

export function placeholdersIn(text: string): Placeholder[] {
  return [...text.matchAll(placeholderPattern)].map((m) => ({ name: m[1], from: m.index, to: m.index + m[0].length }));
}

/** The placeholder that holds the character at `index`, if any. */
export function placeholderAt(text: string, index: number): Placeholder | undefined {
  return placeholdersIn(text).find((p) => index >= p.from && index < p.to);
}

/**
 * A completion under way: the caret stands after "{{" and name characters. `back` reaches from the
 * caret to the "{{"; `forward` covers a name run closed by "}}" right after the caret, which the
 * completion replaces too (so completing inside {{base}} gives no second pair of braces).
 */
export function completionRange(before: string, after: string): { typed: string; back: number; forward: number } | null {
  const m = /\{\{([^{}\s]*)$/.exec(before);
  if (!m) return null;
  const closing = /^[^{}\s]*\}\}/.exec(after);
  return { typed: m[1], back: m[0].length, forward: closing ? closing[0].length : 0 };
}

/** The field's text after completing `name` at the caret, and where the caret goes. */
export function completeAt(value: string, caret: number, name: string): { from: number; to: number; insert: string; value: string; caret: number } | null {
  const range = completionRange(value.slice(0, caret), value.slice(caret));
  if (!range) return null;
  const from = caret - range.back;
  const to = caret + range.forward;
  const insert = `{{${name}}}`;
  return { from, to, insert, value: value.slice(0, from) + insert + value.slice(to), caret: from + insert.length };
}

/** The folders from the top one down to the one that holds `rel`, the top folder itself left out. */
export function folderChain(tree: TreeNode | undefined, rel: string): TreeNode[] {
  const chain: TreeNode[] = [];
  let node = tree;
  while (node) {
    const next: TreeNode | undefined = node.children?.find((c) => c.kind === 'folder' && rel.startsWith(`${c.relPath}/`));
    if (next) chain.push(next);
    node = next;
  }
  return chain;
}

/** The known variables for a collection and the active tab's path; the first of a name wins. */
export function knownVariables(info: CollectionInfo | null, activeRel: string | null): KnownVariable[] {
  if (!info) return dynamicVariables.map((d) => ({ name: d.name, value: t(d.description), source: t('динамическая'), dynamic: true }));
  const out: KnownVariable[] = [];
  const seen = new Set<string>();
  const add = (v: KnownVariable) => {
    if (v.name === '' || seen.has(v.name)) return;
    seen.add(v.name);
    out.push(v);
  };
  const current = info.current ?? {};
  const env = (info.environments ?? []).find((e) => e.fileName === info.activeEnv && info.activeEnv !== '');
  const envCurrent = current[`env:${info.activeEnv ?? ''}`] ?? {};
  for (const v of env?.variables ?? []) {
    const value = Object.prototype.hasOwnProperty.call(envCurrent, v.name) ? envCurrent[v.name] : v.value;
    add({ name: v.name, value, source: env!.name, secret: !!v.secret });
  }
  for (const [name, value] of Object.entries(envCurrent)) add({ name, value, source: env ? env.name : t('окружение') });
  for (const folder of activeRel ? folderChain(info.tree, activeRel).reverse() : []) {
    for (const v of folder.variables ?? []) add({ name: v.name, value: v.value, source: folder.name });
  }
  const collection = current.collection ?? {};
  for (const v of info.settings?.variables ?? []) {
    const value = Object.prototype.hasOwnProperty.call(collection, v.name) ? collection[v.name] : v.value;
    add({ name: v.name, value, source: t('коллекция') });
  }
  for (const [scope, values] of Object.entries(current)) {
    if (scope.startsWith('env:')) continue;
    for (const [name, value] of Object.entries(values ?? {})) add({ name, value, source: t('из скрипта') });
  }
  for (const d of dynamicVariables) add({ name: d.name, value: t(d.description), source: t('динамическая'), dynamic: true });
  return out;
}

/** Names that begin with the text first, then names that hold it elsewhere; case is ignored. */
export function filterVariables<T extends { name: string }>(list: readonly T[], text: string): T[] {
  if (text === '') return [...list];
  const needle = text.toLowerCase();
  const starts: T[] = [];
  const contains: T[] = [];
  for (const v of list) {
    const at = v.name.toLowerCase().indexOf(needle);
    if (at === 0) starts.push(v);
    else if (at > 0) contains.push(v);
  }
  return [...starts, ...contains];
}

export const SECRET_MASK = '••••••';

export function displayValue(v: Pick<KnownVariable, 'value' | 'secret'>): string {
  return v.secret && v.value !== '' ? SECRET_MASK : v.value;
}

export type TipContent =
  | { name: string; missing: false; value: string; empty: boolean; source: string }
  | { name: string; missing: true; text: string };

/** What the tooltip of a placeholder says. */
export function tipFor(name: string, list: readonly KnownVariable[], envName: string | undefined): TipContent {
  const known = list.find((v) => v.name === name);
  if (known) {
    const value = displayValue(known);
    return { name, missing: false, value: value === '' ? t('(пустое значение)') : value, empty: value === '', source: known.source };
  }
  return {
    name,
    missing: true,
    text: envName
      ? t('Не определена в окружении «{name}», папках и коллекции', { name: envName })
      : t('Не определена: окружение не выбрано, в папках и коллекции её нет'),
  };
}

/** The texts of a request that are sent with its placeholders resolved. */
export function requestTexts(draft: Request): string[] {
  const texts = [draft.url ?? '', draft.body?.json ?? '', draft.body?.text ?? '', draft.body?.xml ?? ''];
  texts.push(draft.graphql?.query ?? '', draft.graphql?.variables ?? '', draft.grpc?.message ?? '');
  for (const rows of [draft.params, draft.headers, draft.pathVars, draft.body?.form, draft.body?.multipart]) {
    for (const row of rows ?? []) if (!row.disabled) texts.push(row.name, row.value);
  }
  return texts;
}

/** Names used by the request that are known nowhere, and not set by its own scripts either. */
export function undefinedNames(draft: Request, list: readonly KnownVariable[]): string[] {
  const known = new Set(list.map((v) => v.name));
  const scripts = `${draft.scripts?.pre ?? ''}\n${draft.scripts?.post ?? ''}`;
  const names: string[] = [];
  for (const text of requestTexts(draft)) {
    for (const { name } of placeholdersIn(text)) {
      if (!known.has(name) && !scripts.includes(name) && !names.includes(name)) names.push(name);
    }
  }
  return names;
}
