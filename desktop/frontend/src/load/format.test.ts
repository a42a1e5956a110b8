import { afterEach, describe, expect, test } from 'vitest';
import { setLanguage } from '../i18n';
import { clampField, defaultOptions, formatLatency, formatShare, loadRequest } from './format';

afterEach(() => setLanguage('ru'));

describe('typed numbers are clamped into their range at once', () => {
  test.each([
    ['workers', '0', 1],
    ['workers', '501', 500],
    ['workers', '37', 37],
    ['workers', '12.7', 12],
    ['workers', 'abc', 1],
    ['workers', '', 1],
    ['count', '2000000', 1_000_000],
    ['count', '-5', 1],
    ['durationSec', '4000', 3600],
    ['rampSec', '', 0],
    ['rate', '', 0],
    ['rate', '2.5', 2.5],
  ] as const)('%s %j → %d', (field, text, want) => {
    expect(clampField(field, text)).toBe(want);
  });
});

test('each mode sends zero for the other one', () => {
  const opts = { ...defaultOptions('dev.yaml'), count: 200, durationSec: 45 };
  expect(loadRequest('a.yaml', null, opts)).toEqual({
    rel: 'a.yaml',
    request: null,
    envFile: 'dev.yaml',
    workers: 10,
    count: 200,
    durationSec: 0,
    rampSec: 0,
    rate: 0,
    scripts: false,
  });
  expect(loadRequest('a.yaml', null, { ...opts, mode: 'duration' })).toMatchObject({ count: 0, durationSec: 45 });
});

test.each([
  [0, 400, '0 %'],
  [1, 400, '0.3 %'],
  [124, 1000, '12 %'],
  [5, 100, '5.0 %'],
  [1, 1, '100 %'],
  [3, 0, '0 %'],
])('share %d of %d is %s', (part, total, want) => {
  expect(formatShare(part, total)).toBe(want);
});

test.each([
  [0.456, '0.46 мс', '0.46 ms'],
  [3.14, '3.1 мс', '3.1 ms'],
  [10, '10 мс', '10 ms'],
  [999.4, '999 мс', '999 ms'],
  [1000, '1.00 с', '1.00 s'],
  [2345, '2.35 с', '2.35 s'],
])('latency %d ms reads %s', (ms, ru, en) => {
  expect(formatLatency(ms)).toBe(ru);
  setLanguage('en');
  expect(formatLatency(ms)).toBe(en);
});
