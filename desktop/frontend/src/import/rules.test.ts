import { afterEach, expect, test } from 'vitest';
import { setLanguage } from '../i18n';
import { folderName, formatLabel, intoSummary, newSummary, skippedText, summaryText, targetPath } from './rules';

afterEach(() => setLanguage('ru'));

test.each([
  ['  Shop API ', 'shop-api'],
  ['Магазин: заказы v2', 'магазин-заказы-v2'],
  ['Ёлка_и-Ёж', 'ёлка-и-ёж'],
  ['Дүкөн ÇAĞ 東京', 'дүкөн-çağ-東京'],
  ['--!!--', 'untitled'],
  ['', 'untitled'],
])('the folder name of %j is %j', (name, folder) => {
  expect(folderName(name)).toBe(folder);
});

test.each([
  ['/home/ann/work/', 'Shop', '/home/ann/work/shop'],
  ['/home/ann/work', '...', '/home/ann/work/untitled'],
  ['C:\\Users\\ann\\', 'Shop API', 'C:\\Users\\ann\\shop-api'],
  ['/', 'Shop', '/shop'],
])('the collection made from %j and %j lives in %j', (folder, name, path) => {
  expect(targetPath(folder, name)).toBe(path);
});

test('format labels follow the language; an unknown format shows itself', () => {
  expect(formatLabel('postman-env')).toBe('Окружение Postman');
  expect(formatLabel('wsdl')).toBe('wsdl');
  setLanguage('en');
  expect(formatLabel('postman')).toBe('Postman Collection');
});

test.each([
  [{ requests: 3, environments: ['dev', 'prod'] }, 'Импортировано: 3 запроса, 2 окружения'],
  [{ requests: 1, environments: [] }, 'Импортировано: 1 запрос'],
  [{ requests: 0, environments: null }, 'Импорт завершён'],
])('a new collection from %j says %j', (preview, text) => {
  expect(summaryText(newSummary({ format: 'postman', name: 'x', folders: 0, warnings: [], ...preview }))).toBe(text);
});

test.each([
  [{ requests: 5, environments: 1, mergedEnvironments: ['dev', 'prod'], variables: 2 }, 'Импортировано: 5 запросов, 1 окружение, дополнены окружения: dev, prod, 2 переменные'],
  [{ requests: 0, environments: 0, mergedEnvironments: [], variables: 0 }, 'Импорт завершён'],
  [{ requests: 0, environments: 0, mergedEnvironments: null, variables: 21 }, 'Импортировано: 21 переменная'],
])('writing into the collection with %j says %j', (report, text) => {
  expect(summaryText(intoSummary({ skipped: [], ...report }))).toBe(text);
});

test('skipped items make a list of their own, one name a line', () => {
  expect(skippedText(['Users', 'Get user'])).toBe('Пропущено (уже есть):\nUsers\nGet user');
  expect(skippedText([])).toBeNull();
  expect(skippedText(null)).toBeNull();
});
