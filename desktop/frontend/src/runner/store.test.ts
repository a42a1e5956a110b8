import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { defaultForm, optionsOf } from './run';
import { createRunSlot } from './slot';
import { createRunStore, MAX_HITS, ROUTE_REFRESH_MS } from './store';
import { appOver, collection, fakeApi, flush, texts } from './testkit';
import type { RunItem, RunSummary } from './types';

const item = (name: string, extra: Partial<RunItem> = {}): RunItem => ({
  iteration: 0,
  relPath: `${name}.yaml`,
  name,
  method: 'GET',
  url: `/${name}`,
  status: 200,
  durationMs: 3,
  ...extra,
});
const summary = (items: RunItem[], extra: Partial<RunSummary> = {}): RunSummary => ({ items, durationMs: 40, stopped: false, iterations: 1, ...extra });

function setup() {
  const fake = fakeApi();
  const app = appOver(fake.asApi);
  const slot = createRunSlot();
  const runs = createRunStore(fake.asApi, app, slot);
  return { fake, app, slot, runs };
}

const opts = (extra = {}) => ({ ...optionsOf(defaultForm('dev.yaml')), ...extra });

describe('a collection run', () => {
  test('live items are replaced by the final list, and the run item subscription ends', async () => {
    const { fake, runs, slot } = setup();
    const done = runs.getState().start('users', opts());
    expect(fake.api.runCollection).toHaveBeenCalledWith({ folder: 'users', envFile: 'dev.yaml', iterations: 1, dataFile: '', delayMs: 0, bail: false, persist: false });
    expect(slot.getState().holder).toBe('collection');
    fake.emit('run:item', item('a'));
    fake.emit('run:item', item('b'));
    expect(runs.getState().items.map((x) => x.name)).toEqual(['a', 'b']);
    // The final answer holds a late item the event did not bring; nothing is shown twice.
    fake.answer('runCollection', summary([item('a'), item('b'), item('c')]));
    await done;
    expect(runs.getState().items.map((x) => x.name)).toEqual(['a', 'b', 'c']);
    expect(runs.getState()).toMatchObject({ running: false, folder: 'users', summary: { durationMs: 40 } });
    expect(fake.subscribers('run:item')).toBe(0);
    expect(slot.getState().holder).toBe(null);
    fake.emit('run:item', item('late'));
    expect(runs.getState().items).toHaveLength(3);
  });

  test('a second start is refused while a run or a scenario goes', async () => {
    const { fake, runs, slot } = setup();
    const first = runs.getState().start('a', opts());
    expect(await runs.getState().start('b', opts())).toBe(false);
    fake.answer('runCollection', summary([]));
    await first;
    slot.getState().take('scenario');
    expect(await runs.getState().start('b', opts())).toBe(false);
    expect(fake.api.runCollection).toHaveBeenCalledTimes(1);
  });

  test.each([
    ['the runner of that folder is shown', { kind: 'runner', folder: 'users' }, [], []],
    ['another view is shown, all passed', { kind: 'mock' }, [item('a')], ['info: Прогон завершён без ошибок']],
    ['the runner of another folder is shown', { kind: 'runner', folder: '' }, [item('a', { error: 'refused' }), item('b', { errors: ['x'] })], ['error: Прогон завершён: ошибок 2']],
  ] as const)('completion toast when %s', async (_, view, items, want) => {
    const { fake, app, runs } = setup();
    app.getState().setView(view);
    const done = runs.getState().start('users', opts());
    fake.answer('runCollection', summary([...items], { warnings: ['в файле данных нет строк'] }));
    await done;
    expect(texts(app)).toEqual(['info: в файле данных нет строк', ...want]);
  });

  test('persisted variables re-read the collection; a refused run is an error toast', async () => {
    const { fake, app, runs } = setup();
    fake.api.info.mockResolvedValueOnce({ ...collection(), current: { collection: { token: 't' } } });
    const done = runs.getState().start('', opts({ persist: true }));
    fake.answer('runCollection', summary([]));
    await done;
    await flush();
    expect(app.getState().info?.current).toEqual({ collection: { token: 't' } });

    const refused = runs.getState().start('', opts());
    fake.refuse('runCollection', 'папка "x" не найдена');
    await refused;
    expect(texts(app).at(-1)).toBe('error: папка "x" не найдена');
    expect(runs.getState().running).toBe(false);
  });

  test('a collection change forgets everything, and the old run answers into nothing', async () => {
    const { fake, app, runs, slot } = setup();
    await runs.getState().mockStart(4010, 'dev.yaml');
    runs.getState().hit({ time: '2024-01-01T10:00:00Z', method: 'GET', path: '/a', status: 200 });
    const done = runs.getState().start('users', opts());
    fake.emit('run:item', item('a'));
    app.getState().setInfo(collection('/other'));
    expect(runs.getState()).toMatchObject({ folder: null, opts: null, running: false, items: [], summary: null, mock: null, hits: [] });
    expect(slot.getState().holder).toBe(null);
    fake.answer('runCollection', summary([item('a')], { stopped: true }));
    await done;
    expect(runs.getState().summary).toBe(null);
    expect(texts(app)).toEqual([]);
  });
});

describe('the mock server', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  test('hits are kept newest first, at most 500, across stops until cleared', async () => {
    const { runs } = setup();
    for (let i = 0; i < MAX_HITS + 3; i++) runs.getState().hit({ time: '', method: 'GET', path: `/${i}`, status: 200 });
    await runs.getState().mockStop();
    const hits = runs.getState().hits;
    expect(hits).toHaveLength(MAX_HITS);
    expect(hits[0].path).toBe(`/${MAX_HITS + 2}`);
    expect(hits.at(-1)!.path).toBe('/3');
    runs.getState().clearHits();
    expect(runs.getState().hits).toEqual([]);
  });

  test('stopping keeps the routes; tree changes refresh them once, 300 ms after the last one', async () => {
    const { fake, app, runs } = setup();
    const routes = [{ method: 'GET', path: '/users', relPath: 'u.yaml', name: 'u', examples: [{ name: 'ok', status: 200 }] }];
    fake.api.mockStart.mockResolvedValueOnce({ running: true, url: 'http://127.0.0.1:4010', routes });
    await runs.getState().mockStart(4010, 'dev.yaml');
    fake.api.mockState.mockResolvedValue({ running: true, url: 'http://127.0.0.1:4010', routes: [{ ...routes[0], path: '/people' }] });
    const tree = (name: string) => ({ kind: 'folder' as const, relPath: '', name, children: [] });
    app.getState().setInfo(collection('/c', tree('one')));
    await vi.advanceTimersByTimeAsync(200);
    app.getState().setInfo(collection('/c', tree('two')));
    await vi.advanceTimersByTimeAsync(ROUTE_REFRESH_MS - 10);
    expect(fake.api.mockState).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(20);
    expect(fake.api.mockState).toHaveBeenCalledTimes(1);
    expect(fake.api.mockState).toHaveBeenCalledWith('dev.yaml');
    expect(runs.getState().mock?.routes?.[0].path).toBe('/people');

    await runs.getState().mockStop();
    expect(runs.getState().mock).toEqual({ running: false, url: '', routes: [{ ...routes[0], path: '/people' }] });
    app.getState().setInfo(collection('/c', tree('three')));
    await vi.advanceTimersByTimeAsync(ROUTE_REFRESH_MS * 2);
    expect(fake.api.mockState).toHaveBeenCalledTimes(1);
  });

  test('a port in use is an error toast and the state stays', async () => {
    const { fake, app, runs } = setup();
    fake.api.mockStart.mockRejectedValueOnce('Порт 4010 занят — выберите другой');
    await runs.getState().mockStart(4010, '');
    expect(runs.getState().mock).toBe(null);
    expect(texts(app)).toEqual(['error: Порт 4010 занят — выберите другой']);
  });
});
