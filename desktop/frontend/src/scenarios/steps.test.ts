import { describe, expect, test } from 'vitest';
import type { TreeNode } from '../core/types';
import type { RunItem } from '../runner/types';
import {
  droppedRequests,
  duplicateStep,
  moveStep,
  offeredRequests,
  pauseStep,
  removeStep,
  requestStep,
  resultsByStep,
  runningStep,
  shortValue,
  stepSummary,
} from './steps';
import type { Step } from './types';

const req = (relPath: string, extra: Partial<TreeNode> = {}): TreeNode => ({ kind: 'request', relPath, name: relPath.replace(/.*\//, ''), method: 'GET', ...extra });
const tree: TreeNode = {
  kind: 'folder',
  relPath: '',
  name: 'C',
  children: [
    {
      kind: 'folder',
      relPath: 'auth',
      name: 'Auth',
      children: [
        req('auth/login.yaml', { method: 'POST' }),
        { kind: 'folder', relPath: 'auth/admin', name: 'Admin', children: [req('auth/admin/users.yaml'), req('auth/admin/feed.yaml', { type: 'sse' })] },
        req('auth/socket.yaml', { type: 'websocket' }),
        req('auth/broken.yaml', { invalid: true }),
      ],
    },
    req('health.yaml', { type: 'graphql' }),
  ],
};

test('steps may run every request but streaming and unreadable ones, labelled by their folders', () => {
  const offered = offeredRequests(tree);
  expect(offered.map((r) => [r.relPath, r.label])).toEqual([
    ['auth/login.yaml', 'Auth / login.yaml'],
    ['auth/admin/users.yaml', 'Auth / Admin / users.yaml'],
    ['health.yaml', 'health.yaml'],
  ]);
  expect(droppedRequests(offered, 'auth').map((r) => r.relPath)).toEqual(['auth/login.yaml', 'auth/admin/users.yaml']);
  expect(droppedRequests(offered, 'health.yaml').map((r) => r.relPath)).toEqual(['health.yaml']);
  expect(droppedRequests(offered, 'auth/socket.yaml')).toEqual([]);
  expect(droppedRequests(offered, 'aut')).toEqual([]);
});

describe('moving, copying and removing steps', () => {
  const steps = [requestStep('a'), requestStep('b'), pauseStep(), requestStep('d')];
  const order = (list: Step[]) => list.map((s) => s.request || 'pause');

  test.each([
    ['the expanded step up', 3, -1, 3, ['a', 'b', 'd', 'pause'], 2],
    ['the expanded step down', 0, 1, 0, ['b', 'a', 'pause', 'd'], 1],
    ['a neighbour past the expanded step', 1, 1, 2, ['a', 'pause', 'b', 'd'], 1],
    ['another step', 0, 1, 3, ['b', 'a', 'pause', 'd'], 3],
    ['the first step up (no move)', 0, -1, 0, ['a', 'b', 'pause', 'd'], 0],
    ['the last step down (no move)', 3, 1, null, ['a', 'b', 'pause', 'd'], null],
  ] as const)('moving %s', (_, index, by, expanded, want, open) => {
    const moved = moveStep(steps, index, by, expanded);
    expect(order(moved.steps)).toEqual(want);
    expect(moved.expanded).toBe(open);
  });

  test('a copy is deep and lands right after; removing shifts the expanded step', () => {
    const withSet = [{ ...requestStep('a'), set: [{ name: 'x', value: '1' }] }, requestStep('b')];
    const copied = duplicateStep(withSet, 0, 1);
    expect(order(copied.steps)).toEqual(['a', 'a', 'b']);
    expect(copied.expanded).toBe(2);
    copied.steps[1].set![0].value = 'changed';
    expect(withSet[0].set![0].value).toBe('1');
    expect(removeStep(steps, 1, 3).expanded).toBe(2);
    expect(removeStep(steps, 1, 1).expanded).toBe(null);
    expect(removeStep(steps, 2, 0).expanded).toBe(0);
  });
});

test('results go to steps by position; pauses and disabled steps take none', () => {
  const steps: Step[] = [requestStep('login'), pauseStep(), { ...requestStep('skipped'), disabled: true }, requestStep('orders'), requestStep('pay')];
  const item = (step: number): RunItem => ({ iteration: 0, step, relPath: '', name: '', method: 'GET', url: '', status: 200, durationMs: 1 });
  const results = resultsByStep(steps, [item(1), item(2), item(3), item(4), item(9)]);
  expect(results.map((r) => r?.step)).toEqual([1, undefined, undefined, 4, undefined]);
  expect(runningStep(steps, results)).toBe(4);
  expect(runningStep(steps, resultsByStep(steps, []))).toBe(0);
  expect(runningStep(steps, resultsByStep(steps, [item(1), item(4), item(5)]))).toBe(-1);
});

test.each([
  ['a bare request step', requestStep('a'), ''],
  ['a pause step', pauseStep(), ''],
  [
    'everything',
    {
      request: 'a',
      delay: 300,
      set: [{ name: 'user', value: 'u' }, { name: '', value: 'x' }, { name: 'pass', value: 'p' }],
      extract: [{ name: 'token', path: '$.token' }, { name: 'code', from: 'status' }],
      expect: { status: 201, maxMs: 500, body: [{ path: '$.id' }, { path: ' ' }, { path: '$.ok', op: 'equals', value: 'true' }] },
    } as Step,
    'пауза 300 мс · задать: user, pass · → token, code · статус 201 · ≤ 500 мс · 2 проверки',
  ],
  ['one check', { request: 'a', expect: { body: [{ path: '$.id' }] } } as Step, '1 проверка'],
])('summary of %s', (_, step, want) => {
  expect(stepSummary(step)).toBe(want);
});

test('extracted values are cut at 120 characters', () => {
  expect(shortValue('x'.repeat(120))).toBe('x'.repeat(120));
  expect(shortValue('x'.repeat(121))).toBe(`${'x'.repeat(119)}…`);
  expect(shortValue('😀'.repeat(121))).toBe(`${'😀'.repeat(119)}…`);
});
