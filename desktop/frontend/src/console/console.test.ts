import { expect, test, vi } from 'vitest';
import { clockTime, draggedHeight, filterEntries } from './filter';
import { createNetConsoleStore, MAX_ENTRIES, type TraceEntry } from './store';

const entry = (id: number, method = 'GET', status = 200, url = `https://api.test/items/${id}`): TraceEntry => ({
  id,
  time: '2026-01-02T03:04:05.006Z',
  method,
  url,
  status,
  proto: 'HTTP/1.1',
  ms: 5,
  reqSize: 0,
  resSize: 10,
});

test('the store lists an id once, keeps the newest 500 and counts what arrives while closed', async () => {
  const clear = vi.fn(() => Promise.reject(new Error('gone')));
  const store = createNetConsoleStore(clear);
  const s = () => store.getState();
  s().add(entry(1));
  s().add(entry(1));
  expect(s().entries).toHaveLength(1);
  expect(s().unseen).toBe(1);
  s().toggle();
  expect([s().open, s().unseen]).toEqual([true, 0]);
  s().add(entry(2));
  expect(s().unseen).toBe(0);
  s().toggle(false);
  for (let id = 3; id <= MAX_ENTRIES + 10; id++) s().add(entry(id));
  expect(s().entries).toHaveLength(MAX_ENTRIES);
  expect(s().entries[0].id).toBe(11);
  expect(s().unseen).toBe(MAX_ENTRIES + 8);
  // The log read at start merges with what arrived meanwhile, in id order, without repeats.
  s().load([entry(600), entry(300)]);
  expect(s().entries.at(-1)!.id).toBe(600);
  expect(s().entries.filter((e) => e.id === 300)).toHaveLength(1);
  expect([s().entries.length, s().entries[0].id]).toEqual([MAX_ENTRIES, 12]);
  s().clear();
  expect([s().entries.length, s().unseen]).toEqual([0, 0]);
  expect(clear).toHaveBeenCalledOnce();
  await Promise.resolve();
});

test.each([
  ['post', [2, 3]],
  ['  POST ', [2, 3]],
  ['404', [3]],
  ['items/1', [1]],
  ['', [1, 2, 3]],
  ['40', []],
])('the filter %j keeps %j', (filter, ids) => {
  const list = [entry(1), entry(2, 'POST', 201), entry(3, 'POST', 404)];
  expect(filterEntries(list, filter).map((e) => e.id)).toEqual(ids);
});

test('row time and panel height', () => {
  const d = new Date(2026, 0, 2, 3, 4, 5, 6);
  expect(clockTime(d.toISOString())).toBe('03:04:05.006');
  expect(clockTime('nonsense')).toBe('');
  expect([draggedHeight(260, 100, 800), draggedHeight(260, -500, 800), draggedHeight(260, 900, 800)]).toEqual([360, 120, 600]);
});
