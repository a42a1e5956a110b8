import { expect, test } from 'vitest';
import { dayGroups, withoutScheme, type HistoryEntry } from './days';

const at = (id: string, time: Date): HistoryEntry => ({ id, time: time.toISOString(), name: id, method: 'GET', url: 'https://x', status: 200, durationMs: 1 });

test('consecutive entries of one local day share a header; a day met again starts a new group', () => {
  const now = new Date(2026, 4, 10, 12, 0);
  const groups = dayGroups(
    [
      at('a', new Date(2026, 4, 10, 9, 0)),
      at('b', new Date(2026, 4, 10, 0, 1)),
      at('c', new Date(2026, 4, 9, 23, 59)),
      at('d', new Date(2026, 3, 1, 8, 0)),
      at('e', new Date(2026, 4, 10, 8, 0)),
    ],
    now,
  );
  expect(groups.map((g) => [g.label, g.entries.map((e) => e.id).join('')])).toEqual([
    ['Сегодня', 'ab'],
    ['Вчера', 'c'],
    [new Date(2026, 3, 1).toLocaleDateString('ru-RU', { day: 'numeric', month: 'long' }), 'd'],
    ['Сегодня', 'e'],
  ]);
  expect([withoutScheme('HTTPS://a/b'), withoutScheme('http://a'), withoutScheme('ws://a')]).toEqual(['a/b', 'a', 'ws://a']);
});
