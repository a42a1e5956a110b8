import { afterEach, expect, test } from 'vitest';
import { AppApi } from './api';
import { AppBridge } from './bridge';

const global = globalThis as { window?: unknown };
afterEach(() => {
  delete global.window;
});

test('without the binding or the method every call fails at once with the catalogue text', async () => {
  await expect(AppBridge('GetConfig')).rejects.toThrow('Нет связи с приложением');
  global.window = { main: {} };
  await expect(AppApi.getConfig()).rejects.toThrow('Нет связи с приложением');
  expect(AppApi.on('app:close-requested', () => {})).toBeTypeOf('function');
});

test.each<[string, unknown, string]>([
  ['a plain text', 'DIR_NOT_FOUND', 'DIR_NOT_FOUND'],
  ['an error', new Error('коллекция не открыта'), 'коллекция не открыта'],
  ['anything else', 42, '42'],
])('a rejection with %s becomes an error with its text', async (_, reason, message) => {
  global.window = { App: { OpenCollection: () => Promise.reject(reason) } };
  await expect(AppApi.openCollection('/x', false)).rejects.toThrow(message);
});

test('arguments pass unchanged, in order, and the result comes back', async () => {
  const seen: unknown[][] = [];
  global.window = {
    main: {
      MoveItemBefore: (...args: unknown[]) => {
        seen.push(args);
        return Promise.resolve('users/b.yaml');
      },
      InstallUpdate: (...args: unknown[]) => {
        seen.push(args);
        return Promise.resolve(null);
      },
    },
  };
  expect(await AppApi.move('a.yaml', 'users', '')).toBe('users/b.yaml');
  await AppApi.installUpdate();
  expect(seen).toEqual([['a.yaml', 'users', ''], [false]]);
});
