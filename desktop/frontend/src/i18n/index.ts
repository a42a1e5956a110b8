// The interface's own message tables: the Russian text is the key; English and Kyrgyz rows come
// from the area modules under keys/. A missing row shows the key.

import { create } from 'zustand';
import { tables } from './tables';

export type Lang = 'ru' | 'en' | 'ky';
export const languages: readonly Lang[] = ['ru', 'en', 'ky'];

type Values = Record<string, string | number>;

let current: Lang = 'ru';

export const LanguageStore = create<{ lang: Lang }>(() => ({ lang: 'ru' }));

export function currentLanguage(): Lang {
  return current;
}

function stripContext(key: string): string {
  const cut = key.indexOf('::');
  return cut < 0 ? key : key.slice(cut + 2);
}

function row(key: string): string | undefined {
  if (current === 'ru') return undefined;
  const text = tables[current][key];
  return text ? text : undefined;
}

function fill(text: string, values: Values | undefined): string {
  if (!values) return text;
  return text.replace(/\{(\w+)\}/g, (whole, word: string) =>
    Object.prototype.hasOwnProperty.call(values, word) ? String(values[word]) : whole,
  );
}

export function translate(key: string, values?: Values): string {
  return fill(row(key) ?? stripContext(key), values);
}

const rules = new Map<string, Intl.PluralRules>();
function pluralRules(lang: Lang): Intl.PluralRules {
  let r = rules.get(lang);
  if (!r) rules.set(lang, (r = new Intl.PluralRules(lang)));
  return r;
}

export function translatePlural(n: number, key: string, values?: Values): string {
  const own = row(key);
  const forms = (own ?? stripContext(key)).split('|');
  const category = pluralRules(own === undefined ? 'ru' : current).select(n);
  let form: string;
  if (forms.length >= 3) form = category === 'one' ? forms[0] : category === 'few' ? forms[1] : forms[2];
  else form = category === 'one' ? forms[0] : forms[forms.length - 1];
  return fill(form, { ...values, n });
}

/** `translate`, then the placeholders named in `elements` become those interface elements. */
export function translateWith<T>(key: string, elements: Record<string, T>, values?: Values): (string | T)[] {
  const text = translate(key, values);
  const out: (string | T)[] = [];
  let last = 0;
  for (const match of text.matchAll(/\{(\w+)\}/g)) {
    if (!Object.prototype.hasOwnProperty.call(elements, match[1])) continue;
    if (match.index > last) out.push(text.slice(last, match.index));
    out.push(elements[match[1]]);
    last = match.index + match[0].length;
  }
  if (last < text.length) out.push(text.slice(last));
  return out;
}

export function normalizeLanguage(tag: string | null | undefined): Lang {
  const lower = (tag ?? '').toLowerCase();
  const cut = lower.search(/[-_.]/);
  const base = cut < 0 ? lower : lower.slice(0, cut);
  return base === 'en' || base === 'ky' ? base : 'ru';
}

export function setLanguage(lang: Lang): void {
  current = lang;
  if (typeof document !== 'undefined') document.documentElement.lang = lang;
  LanguageStore.setState({ lang });
}

/** Marks a key written as data (a table of labels) and translated later with `t`. */
export function k(key: string): string {
  return key;
}

export const t = translate;
export const tp = translatePlural;
export const tw = translateWith;

export function locale(): string {
  return current === 'en' ? 'en-US' : current === 'ky' ? 'ky-KG' : 'ru-RU';
}
