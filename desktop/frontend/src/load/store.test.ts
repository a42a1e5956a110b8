import { expect, test } from 'vitest';
import { fromStored } from '../core/request';
import { appOver, collection, fakeApi, texts } from '../runner/testkit';
import { defaultOptions } from './format';
import { createLoadTestStore } from './store';
import type { Stats } from './types';

const stats = (extra: Partial<Stats> = {}): Stats => ({
  done: false,
  stopped: false,
  elapsedMs: 500,
  progress: 0.1,
  workers: 10,
  total: 100,
  ok: 100,
  failed: 0,
  rps: 200,
  bytes: 2048,
  latency: { min: 1, avg: 4, p50: 3, p90: 8, p95: 9, p99: 12, max: 20 },
  statuses: [{ code: 200, count: 100 }],
  errors: [],
  series: [{ t: 0, rps: 200, errors: 0, p95: 9 }],
  ...extra,
});

function setup() {
  const fake = fakeApi();
  const app = appOver(fake.asApi);
  const load = createLoadTestStore(fake.asApi, app);
  return { fake, app, load };
}

test('the open tab sends its unsaved draft; a closed request the saved file', async () => {
  const { fake, app, load } = setup();
  const saved = { relPath: 'a.yaml', name: 'a', type: 'http', method: 'GET', url: '/a' };
  app.setState({ tabs: [{ rel: 'a.yaml', draft: fromStored({ ...saved, url: '/edited?x=1' }), saved: '', sending: false }] });
  const first = load.getState().start('a.yaml', defaultOptions('dev.yaml'));
  expect(fake.api.loadRun.mock.calls[0]).toEqual([
    expect.objectContaining({ rel: 'a.yaml', request: expect.objectContaining({ url: '/edited', params: [{ name: 'x', value: '1' }] }) }),
  ]);
  fake.answer('loadRun', stats({ done: true }));
  await first;
  const second = load.getState().start('b.yaml', { ...defaultOptions(''), mode: 'duration' });
  expect(fake.api.loadRun.mock.calls[1][0]).toMatchObject({ rel: 'b.yaml', request: null, count: 0, durationSec: 30 });
  fake.answer('loadRun', stats({ done: true }));
  await second;
});

test('statistics replace each other while running; later ones are ignored; a second start is refused', async () => {
  const { fake, load } = setup();
  const run = load.getState().start('a.yaml', defaultOptions(''));
  expect(await load.getState().start('b.yaml', defaultOptions(''))).toBe(false);
  fake.emit('load:stats', stats({ total: 10 }));
  fake.emit('load:stats', stats({ total: 20 }));
  expect(load.getState().stats?.total).toBe(20);
  fake.answer('loadRun', stats({ done: true, stopped: true, total: 25 }));
  await run;
  fake.emit('load:stats', stats({ total: 99 }));
  expect(load.getState()).toMatchObject({ running: false, rel: 'a.yaml', stats: { total: 25, stopped: true } });
  expect(fake.api.loadRun).toHaveBeenCalledTimes(1);
});

test.each([
  ['its own view is shown', { kind: 'load', rel: 'a.yaml' }, 3, []],
  ['away, with errors', { kind: 'load', rel: 'b.yaml' }, 3, ['error: Нагрузочный тест завершён: запросов 100, ошибок 3']],
  ['away, without errors', null, 0, ['info: Нагрузочный тест завершён: запросов 100, ошибок 0']],
] as const)('completion toast when %s', async (_, view, failed, want) => {
  const { fake, app, load } = setup();
  app.getState().setView(view);
  const run = load.getState().start('a.yaml', defaultOptions(''));
  fake.answer('loadRun', stats({ done: true, failed }));
  await run;
  expect(texts(app)).toEqual(want);
});

test('a refused start is an error toast; a collection change forgets the test', async () => {
  const { fake, app, load } = setup();
  const refused = load.getState().start('a.yaml', defaultOptions(''));
  fake.refuse('loadRun', 'нагрузочный тест доступен только для HTTP и GraphQL запросов');
  await refused;
  expect(texts(app)).toEqual(['error: нагрузочный тест доступен только для HTTP и GraphQL запросов']);
  expect(load.getState().running).toBe(false);

  const run = load.getState().start('a.yaml', defaultOptions(''));
  app.getState().setInfo(collection('/other'));
  expect(load.getState()).toMatchObject({ rel: null, opts: null, running: false, stats: null });
  fake.emit('load:stats', stats());
  fake.answer('loadRun', stats({ done: true }));
  await run;
  expect(load.getState().stats).toBe(null);
});
