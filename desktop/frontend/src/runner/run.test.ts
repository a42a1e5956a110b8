import { describe, expect, test } from 'vitest';
import { countTests, itemFailed } from './items';
import { defaultForm, expectedItems, optionsOf, progressShare, runRequest, showsIteration } from './run';
import type { RunItem } from './types';

const item = (extra: Partial<RunItem>): RunItem => ({ iteration: 0, relPath: 'a.yaml', name: 'a', method: 'GET', url: '/a', status: 200, durationMs: 5, ...extra });

test.each([
  ['a clean item', {}, false],
  ['passed tests only', { tests: [{ name: 't', passed: true }] }, false],
  ['a skipped test', { tests: [{ name: 't', passed: false, skip: true }] }, false],
  ['a test that neither passed nor was skipped', { tests: [{ name: 'ok', passed: true }, { name: 't', passed: false }] }, true],
  ['a send error', { error: 'connection refused', status: 0 }, true],
  ['script errors', { errors: ['ReferenceError: x is not defined'] }, true],
  ['empty lists given as null', { tests: null, errors: null, logs: null }, false],
  ['a status of 500 alone', { status: 500 }, false],
] as [string, Partial<RunItem>, boolean][])('%s: failed %s', (_, extra, failed) => {
  expect(itemFailed(item(extra))).toBe(failed);
});

test('tests are counted passed, failed, or neither when skipped', () => {
  const items = [
    item({ tests: [{ name: 'a', passed: true }, { name: 'b', passed: false }, { name: 'c', passed: false, skip: true }] }),
    item({ tests: null }),
    item({ tests: [{ name: 'd', passed: true }] }),
  ];
  expect(countTests(items)).toEqual({ passed: 2, failed: 1 });
});

describe('the run request', () => {
  const form = (extra: Partial<ReturnType<typeof defaultForm>>) => optionsOf({ ...defaultForm('dev.yaml'), ...extra });
  test.each([
    ['the defaults', {}, { iterations: 1, delayMs: 0, dataFile: '' }],
    ['an empty repeat count', { iterations: '' }, { iterations: 1 }],
    ['a repeat count below 1', { iterations: '0' }, { iterations: 1 }],
    ['three repeats', { iterations: '3' }, { iterations: 3 }],
    ['a data file', { iterations: '5', dataFile: '/d/users.csv' }, { iterations: 0, dataFile: '/d/users.csv' }],
    ['an empty delay', { delay: '' }, { delayMs: 0 }],
    ['a negative delay', { delay: '-20' }, { delayMs: 0 }],
    ['a delay', { delay: '250' }, { delayMs: 250 }],
  ] as const)('%s', (_, extra, want) => {
    expect(runRequest('users', form(extra))).toEqual({
      folder: 'users',
      envFile: 'dev.yaml',
      iterations: 1,
      dataFile: '',
      delayMs: 0,
      bail: false,
      persist: false,
      ...want,
    });
  });
});

test('progress and the iteration column follow the options', () => {
  const once = optionsOf(defaultForm(''));
  const thrice = { ...once, iterations: 3 };
  const file = { ...once, dataFile: '/d.json' };
  expect(expectedItems(4, thrice)).toBe(12);
  expect(expectedItems(4, file)).toBe(4);
  expect(progressShare(6, 12)).toBe(0.5);
  expect(progressShare(9, 4)).toBe(1);
  expect(progressShare(3, 0)).toBe(0);
  expect(showsIteration(null, once)).toBe(false);
  expect(showsIteration(null, thrice)).toBe(true);
  expect(showsIteration(null, file)).toBe(true);
  expect(showsIteration({ items: [], durationMs: 1, stopped: false, iterations: 2 }, once)).toBe(true);
});
