import { expect, test } from 'vitest';
import type { Environment } from '../core/types';
import { compareRows } from './compare';
import { onlyInCurrent, tidyRows } from './variables';

const env = (name: string, variables: Environment['variables']): Environment => ({ fileName: `${name}.yaml`, name, variables });

test('rows are every name sorted; gaps are missing or empty open values; equal open values are "same"', () => {
  const long = 'x'.repeat(81);
  const rows = compareRows([
    env('dev', [
      { name: 'baseUrl', value: 'https://dev.test' },
      { name: 'token', value: '', secret: true },
      { name: 'region', value: 'eu' },
      { name: 'note', value: long },
      { name: 'Ёж', value: '1' },
    ]),
    env('prod', [
      { name: 'baseUrl', value: 'https://prod.test' },
      { name: 'token', value: 'p', secret: true },
      { name: 'region', value: 'eu' },
      { name: 'note', value: '' },
    ]),
  ]);
  expect(rows.map((r) => [r.name, r.gaps, r.same])).toEqual([
    ['baseUrl', false, false],
    ['note', true, false],
    ['region', false, true],
    ['token', false, false],
    ['Ёж', true, false],
  ]);
  expect(rows[1].cells).toEqual([{ kind: 'value', text: `${'x'.repeat(79)}…` }, { kind: 'empty' }]);
  expect(rows[3].cells).toEqual([{ kind: 'secret' }, { kind: 'secret' }]);
  expect(rows[4].cells[1]).toEqual({ kind: 'missing' });
});

test('equal secrets are never "same"; an 80-character value is shown whole', () => {
  const v = 'y'.repeat(80);
  const rows = compareRows([env('a', [{ name: 's', value: 'k', secret: true }, { name: 'v', value: v }]), env('b', [{ name: 's', value: 'k', secret: true }, { name: 'v', value: v }])]);
  expect(rows.map((r) => r.same)).toEqual([false, true]);
  expect(rows[1].cells[0]).toEqual({ kind: 'value', text: v });
});

test('typed rows past the existing ones stay only with a name or a value', () => {
  const rows = [
    { name: '', value: '' },
    { name: 'b', value: '' },
    { name: '', value: '' },
    { name: '', value: 'v' },
  ];
  expect(tidyRows(rows, 1)).toEqual([rows[0], rows[1], rows[3]]);
  expect(tidyRows(rows, 0)).toEqual([rows[1], rows[3]]);
});

test('current values without a variable are listed, long ones cut at 40', () => {
  expect(onlyInCurrent({ userId: '7', token: 't'.repeat(41), userName: 'Ann' }, [{ name: 'userId', value: '1' }])).toEqual([`token = ${'t'.repeat(40)}…`, 'userName = Ann']);
  expect(onlyInCurrent(undefined, [])).toEqual([]);
});
