import { afterEach, describe, expect, test } from 'vitest';
import { normalizeLanguage, setLanguage, translate, translatePlural, translateWith, type Lang } from '.';
import { formatAgo, formatDuration, formatSize } from './format';

afterEach(() => setLanguage('ru'));

describe('translate', () => {
  test.each<[Lang, string, Record<string, string | number> | undefined, string]>([
    ['ru', 'git::Отправить', undefined, 'Отправить'],
    ['en', 'git::Отправить', undefined, 'Push'],
    ['ky', 'Сохранить', undefined, 'Сактоо'],
    ['en', 'Доступна версия {version}', { version: '1.2.0' }, 'Version 1.2.0 is available'],
    ['en', 'Доступна версия {version}', { other: 'x' }, 'Version {version} is available'],
    ['en', 'Текст без строки в таблицах', undefined, 'Текст без строки в таблицах'],
    ['en', 'ctx::Текст без строки', undefined, 'Текст без строки'],
  ])('%s %s', (lang, key, values, expected) => {
    setLanguage(lang);
    expect(translate(key, values)).toBe(expected);
  });
});

describe('translatePlural', () => {
  const minutes = '{n} минуту назад|{n} минуты назад|{n} минут назад';
  const apples = '{n} яблоко|{n} яблока|{n} яблок';
  test.each<[Lang, number, string, string]>([
    ['ru', 1, minutes, '1 минуту назад'],
    ['ru', 3, minutes, '3 минуты назад'],
    ['ru', 5, minutes, '5 минут назад'],
    ['ru', 21, minutes, '21 минуту назад'],
    ['ru', 11, minutes, '11 минут назад'],
    ['en', 1, minutes, '1 minute ago'],
    ['en', 3, minutes, '3 minutes ago'],
    ['ky', 3, minutes, '3 мүнөт мурун'],
    // Without a row of the language, the Russian forms by the Russian rules.
    ['ky', 1, apples, '1 яблоко'],
    ['ky', 3, apples, '3 яблока'],
    ['en', 5, apples, '5 яблок'],
    // With fewer than three forms: "one" takes the first, every other category the last.
    ['ru', 3, '{n} штука|{n} штук', '3 штук'],
  ])('%s %d %s', (lang, n, key, expected) => {
    setLanguage(lang);
    expect(translatePlural(n, key)).toBe(expected);
  });
});

test('translateWith puts elements where their placeholders stand', () => {
  setLanguage('en');
  const link = { element: 'link' };
  expect(translateWith('Доступна версия {version}', { version: link })).toEqual(['Version ', link, ' is available']);
  expect(translateWith('Сейчас установлена {version}', {}, { version: '1.0' })).toEqual(['Currently installed: 1.0']);
});

test.each([
  ['en-US', 'en'],
  ['EN', 'en'],
  ['ky_KG.UTF-8', 'ky'],
  ['ru', 'ru'],
  ['de-DE', 'ru'],
  ['', 'ru'],
])('normalizeLanguage(%j) is %s', (tag, lang) => {
  expect(normalizeLanguage(tag)).toBe(lang);
});

describe('formatting', () => {
  test.each<[Lang, number, string]>([
    ['ru', 0, '0 Б'],
    ['ru', 1023, '1023 Б'],
    ['en', 1024, '1.0 KB'],
    ['en', 1048575, '1024.0 KB'],
    ['en', 1048576, '1.00 MB'],
  ])('formatSize %s %d', (lang, bytes, text) => {
    setLanguage(lang);
    expect(formatSize(bytes)).toBe(text);
  });

  test.each<[number, string]>([
    [12.4, '12 ms'],
    [999.4, '999 ms'],
    [1000, '1.00 s'],
    [12345, '12.35 s'],
  ])('formatDuration %d', (ms, text) => {
    setLanguage('en');
    expect(formatDuration(ms)).toBe(text);
  });

  test.each<[number, string]>([
    [30_000, 'только что'],
    [90_000, '2 минуты назад'],
    [5 * 3600_000, '5 часов назад'],
    [26 * 3600_000, '1 день назад'],
  ])('formatAgo %d ms back', (back, text) => {
    const now = Date.UTC(2026, 0, 31, 12);
    expect(formatAgo(now - back, now)).toBe(text);
  });

  test('formatAgo shows the date after 30 days', () => {
    const now = Date.UTC(2026, 0, 31, 12);
    expect(formatAgo(Date.UTC(2025, 11, 1, 12), now)).toBe(new Date(Date.UTC(2025, 11, 1, 12)).toLocaleDateString('ru-RU'));
  });
});
