// The catalogue against the source: every key the interface uses has an English and a Kyrgyz
// row with the same placeholders and the right number of plural forms.

import { expect, test } from 'vitest';
import { areas, type Row } from './tables';

const sources = import.meta.glob<string>(['../**/*.{ts,tsx}', '!../**/*.test.{ts,tsx}', '!./keys/*.ts'], {
  query: '?raw',
  import: 'default',
  eager: true,
});

const literal = String.raw`(['"])((?:\\.|(?!\1)[^\\])*)\1`;
const single = new RegExp(String.raw`\b(?:t|tw|k|translate|translateWith)\(\s*${literal}`, 'g');
const plural = new RegExp(String.raw`\b(?:tp|translatePlural)\(\s*(?:[^,()]|\([^()]*\))+?,\s*${literal}`, 'g');
const unescape = (text: string) => text.replace(/\\(.)/g, '$1');

function used(): { singles: Map<string, string>; plurals: Map<string, string> } {
  const singles = new Map<string, string>();
  const plurals = new Map<string, string>();
  for (const [file, text] of Object.entries(sources)) {
    for (const m of text.matchAll(single)) singles.set(unescape(m[2]), file);
    for (const m of text.matchAll(plural)) plurals.set(unescape(m[2]), file);
  }
  return { singles, plurals };
}

const rows: (Row & { area: string })[] = Object.entries(areas).flatMap(([area, list]) =>
  list.map((row) => Object.assign([...row] as unknown as Row, { area })),
);
const byKey = new Map(rows.map((row) => [row[0], row]));
// A word in double braces is a collection variable shown as it is ({{baseUrl}}), not a placeholder.
const placeholders = (text: string) => [...new Set([...text.matchAll(/(?<!\{)\{(\w+)\}(?!\})/g)].map((m) => m[1]))].sort();
const shown = (key: string) => (key.includes('::') ? key.slice(key.indexOf('::') + 2) : key);

test('every key is in one area only', () => {
  const seen = new Map<string, string>();
  const twice = rows.filter((row) => {
    const first = seen.get(row[0]);
    seen.set(row[0], row.area);
    return first !== undefined;
  });
  expect(twice.map((row) => `${row[0]} (${row.area})`)).toEqual([]);
});

test('every key used in the source has both rows', () => {
  const { singles, plurals } = used();
  const missing = [...singles.keys(), ...plurals.keys()].filter((key) => {
    const row = byKey.get(key);
    return !row || row[1].trim() === '' || row[2].trim() === '';
  });
  expect(missing).toEqual([]);
});

test('rows keep the placeholders of their key', () => {
  const wrong = rows.filter(([ru, en, ky]) => {
    const want = placeholders(shown(ru)).join();
    return placeholders(en).join() !== want || placeholders(ky).join() !== want;
  });
  expect(wrong.map((row) => row[0])).toEqual([]);
});

test('plural keys have three Russian forms and two English and Kyrgyz ones', () => {
  const { singles, plurals } = used();
  const wrong: string[] = [];
  for (const key of plurals.keys()) {
    const row = byKey.get(key);
    if (!row) continue;
    const [ru, en, ky] = row.map((text) => text.split('|').length);
    if (ru !== 3 || en !== 2 || ky !== 2) wrong.push(`${key}: ${ru}/${en}/${ky}`);
  }
  for (const key of singles.keys()) if (key.includes('|')) wrong.push(`${key}: used without a count`);
  expect(wrong).toEqual([]);
});

test('English rows hold no Cyrillic', () => {
  expect(rows.filter((row) => /\p{Script=Cyrillic}/u.test(row[1])).map((row) => row[1])).toEqual([]);
});
