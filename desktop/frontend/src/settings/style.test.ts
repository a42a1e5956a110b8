import { afterEach, expect, test } from 'vitest';
import { setLanguage } from '../i18n';
import { indentChoice, normalizeStyle, sampleTemplate, withIndent, type IndentChoice, type Style } from './style';

afterEach(() => setLanguage('ru'));

test.each<[string, Style | null | undefined, Style | undefined]>([
  ['no style stays none', null, undefined],
  ['an indent of 0 alone is none', { indent: 0, tabs: false, language: '', docs: '  \n' }, undefined],
  ['tabs give indent 0', { indent: 4, tabs: true }, { indent: 0, tabs: true }],
  ['empty parts go, the order is fixed', { docs: '## A\n', fileNames: 'slug', language: 'ru', indent: 2, requestNames: '', exampleNames: 'status' }, { indent: 2, language: 'ru', exampleNames: 'status', fileNames: 'slug', docs: '## A\n' }],
  ['a rule alone keeps an indent of 0', { fileNames: 'slug' }, { indent: 0, fileNames: 'slug' }],
])('%s', (_, style, normal) => {
  expect(normalizeStyle(style)).toEqual(normal);
});

test.each<[Style | undefined, IndentChoice, Style | undefined]>([
  [{ indent: 2 }, 'tabs', { indent: 0, tabs: true }],
  [{ indent: 0, tabs: true }, '4', { indent: 4 }],
  [{ indent: 2 }, 'none', undefined],
  [{ indent: 2, language: 'en' }, 'none', { indent: 0, language: 'en' }],
  [undefined, '2', { indent: 2 }],
])('%j with the indent %s is %j', (style, choice, next) => {
  const changed = withIndent(style, choice);
  expect(changed).toEqual(next);
  expect(indentChoice(changed)).toBe(changed ? choice : 'none');
});

test.each([
  ['ru', 'Что делает запрос.\n\n## Параметры\n\n## Ответ\n\n## Ошибки\n'],
  ['en', 'What the request does.\n\n## Parameters\n\n## Response\n\n## Errors\n'],
  ['ky', 'Суроо эмне кылат.\n\n## Параметрлер\n\n## Жооп\n\n## Каталар\n'],
])('the sample template in %s', (language, text) => {
  setLanguage('en');
  expect(sampleTemplate(language)).toBe(text);
});

test('without a language the template follows the interface', () => {
  expect(sampleTemplate('')).toBe('Что делает запрос.\n\n## Параметры\n\n## Ответ\n\n## Ошибки\n');
  setLanguage('en');
  expect(sampleTemplate(undefined)).toBe('What the request does.\n\n## Parameters\n\n## Response\n\n## Errors\n');
  setLanguage('ky');
  expect(sampleTemplate('')).toBe('Суроо эмне кылат.\n\n## Параметрлер\n\n## Жооп\n\n## Каталар\n');
});
