import { describe, expect, test } from 'vitest';
import type { CollectionInfo, Request } from '../core/types';
import { charIndexAt, listPosition, tipPosition } from './fieldGeometry';
import { completeAt, displayValue, filterVariables, knownVariables, tipFor, undefinedNames, type KnownVariable } from './variables';

// A collection with a variable of the same name in every layer, so that each row below shows
// which layer wins.
function info(activeEnv = 'dev.yaml'): CollectionInfo {
  return {
    path: '/c',
    name: 'C',
    tree: {
      kind: 'folder',
      relPath: '',
      name: 'C',
      children: [
        {
          kind: 'folder',
          relPath: 'users',
          name: 'Users',
          variables: [
            { name: 'shared', value: 'users' },
            { name: 'outer', value: 'users' },
            { name: 'usersOnly', value: 'u' },
          ],
          children: [
            {
              kind: 'folder',
              relPath: 'users/admin',
              name: 'Admin',
              variables: [
                { name: 'outer', value: 'admin' },
                { name: 'folderOnly', value: 'f' },
              ],
              children: [{ kind: 'request', relPath: 'users/admin/get.yaml', name: 'Get' }],
            },
          ],
        },
      ],
    },
    settings: {
      name: 'C',
      variables: [
        { name: 'shared', value: 'collection' },
        { name: 'baseUrl', value: 'https://stored' },
        { name: 'collectionOnly', value: 'c' },
      ],
    },
    environments: [
      {
        fileName: 'dev.yaml',
        name: 'dev',
        variables: [
          { name: 'shared', value: 'env' },
          { name: 'token', value: 'stored-token', secret: true },
          { name: 'emptySecret', value: '', secret: true },
        ],
      },
    ],
    activeEnv,
    problems: [],
    current: {
      'env:dev.yaml': { token: 'current-token', scripted: 'from-env-script' },
      'env:': { noEnvScripted: 'x' },
      collection: { baseUrl: 'https://current', setByScript: 's' },
      globals: { global: 'g' },
    },
  };
}

const find = (list: KnownVariable[], name: string) => list.find((v) => v.name === name);

describe('known variables', () => {
  const list = knownVariables(info(), 'users/admin/get.yaml');
  test.each([
    // name, value, source: the first layer that holds the name wins
    ['shared', 'env', 'dev'],
    ['token', 'current-token', 'dev'], // a current value over the stored one
    ['scripted', 'from-env-script', 'dev'], // a current value not in the file
    ['outer', 'admin', 'Admin'], // the nearest folder first
    ['usersOnly', 'u', 'Users'],
    ['folderOnly', 'f', 'Admin'],
    ['baseUrl', 'https://current', 'коллекция'],
    ['collectionOnly', 'c', 'коллекция'],
    ['setByScript', 's', 'из скрипта'],
    ['global', 'g', 'из скрипта'],
    ['$guid', 'UUID v4', 'динамическая'],
    ['$timestamp', 'Unix-время, с', 'динамическая'],
  ])('%s = %s from %s', (name, value, source) => {
    expect(find(list, name)).toMatchObject({ value, source });
  });

  test('order of the layers, secrets flagged, each name once', () => {
    const names = list.map((v) => v.name);
    expect(names.slice(0, 9)).toEqual(['shared', 'token', 'emptySecret', 'scripted', 'outer', 'folderOnly', 'usersOnly', 'baseUrl', 'collectionOnly']);
    expect(new Set(names).size).toBe(names.length);
    expect(find(list, 'token')?.secret).toBe(true);
    expect(find(list, 'noEnvScripted')).toBeUndefined();
  });

  test('without an environment, its current values are "окружение"; folders follow the tab', () => {
    const none = knownVariables(info(''), 'other.yaml');
    expect(find(none, 'shared')).toMatchObject({ value: 'collection' });
    expect(find(none, 'noEnvScripted')).toMatchObject({ source: 'окружение' });
    expect(find(none, 'token')).toBeUndefined();
    expect(find(none, 'outer')).toBeUndefined();
  });
});

test.each([
  ['ba', ['baseUrl', 'base', 'xba', 'abbas']],
  ['BA', ['baseUrl', 'base', 'xba', 'abbas']],
  ['', ['xba', 'baseUrl', 'abbas', 'other', 'base']],
  ['zz', []],
])('filter %j', (text, names) => {
  const list = ['xba', 'baseUrl', 'abbas', 'other', 'base'].map((name) => ({ name }));
  expect(filterVariables(list, text).map((v) => v.name)).toEqual(names);
});

test.each([
  [{ value: 'abc', secret: true }, '••••••'],
  [{ value: '', secret: true }, ''],
  [{ value: 'abc', secret: false }, 'abc'],
])('display %j', (v, shown) => {
  expect(displayValue(v)).toBe(shown);
});

test('tooltip texts: a secret shows dots, an unknown name names the environment', () => {
  const list = knownVariables(info(), null);
  expect(tipFor('token', list, 'dev')).toMatchObject({ missing: false, value: '••••••', source: 'dev' });
  expect(tipFor('emptySecret', list, 'dev')).toMatchObject({ value: '(пустое значение)', empty: true });
  expect(tipFor('nope', list, 'dev')).toMatchObject({ missing: true, text: 'Не определена в окружении «dev», папках и коллекции' });
  expect(tipFor('nope', list, undefined)).toMatchObject({ text: 'Не определена: окружение не выбрано, в папках и коллекции её нет' });
});

describe('undefined variables', () => {
  const list = knownVariables(info(), null);
  const base: Request = { relPath: 'r.yaml', name: 'r', url: '{{baseUrl}}/{{missingPath}}' };
  test.each<[string, Partial<Request>, string[]]>([
    ['address', {}, ['missingPath']],
    ['dynamic values are known', { url: '{{baseUrl}}/{{$guid}}' }, []],
    ['set by the pre-request script', { headers: [{ name: 'Authorization', value: 'Bearer {{tok}}' }], scripts: { pre: 'pm.variables.set("tok", 1)' } }, ['missingPath']],
    ['set by the post-response script', { headers: [{ name: 'X', value: '{{later}}' }], scripts: { post: 'pm.environment.set("later", 2)' } }, ['missingPath']],
    ['disabled rows are not sent', { params: [{ name: 'q', value: '{{off}}', disabled: true }] }, ['missingPath']],
    [
      'bodies, GraphQL, gRPC, path variables, form fields, once each',
      {
        url: '',
        body: { type: 'json', json: '{"a": "{{j}}"}', xml: '<a>{{x}}</a>', form: [{ name: '{{f}}', value: '{{j}}' }] },
        graphql: { query: '{ a(id: "{{q}}") }', variables: '{"v": "{{v}}"}' },
        grpc: { method: '', message: '{"m": "{{m}}"}' },
        pathVars: [{ name: 'id', value: '{{p}}' }],
      },
      ['j', 'x', 'q', 'v', 'm', 'p', 'f'],
    ],
  ])('%s', (_, change, names) => {
    expect(undefinedNames({ ...base, ...change }, list)).toEqual(names);
  });
});

test.each([
  // value with | as the caret, name, result with | as the caret
  ['{{ba|', 'baseUrl', '{{baseUrl}}|'],
  ['x {{|', 'token', 'x {{token}}|'],
  ['{{ba|se}}/users', 'baseUrl', '{{baseUrl}}|/users'],
  ['{{|}} tail', 'id', '{{id}}| tail'],
  ['{{a}} {{b|', 'baseUrl', '{{a}} {{baseUrl}}|'],
  ['{{ba|se /x', 'baseUrl', '{{baseUrl}}|se /x'],
])('completing %j with %s', (before, name, after) => {
  const caret = before.indexOf('|');
  const edit = completeAt(before.replace('|', ''), caret, name)!;
  expect(edit.value.slice(0, edit.caret) + '|' + edit.value.slice(edit.caret)).toBe(after);
});

test('no completion without an open "{{" before the caret', () => {
  expect(completeAt('{{a}} x', 7, 'b')).toBeNull();
  expect(completeAt('{{a b', 5, 'b')).toBeNull();
});

test.each([
  // every character 7 px wide
  [10, 0, 0],
  [10, 6.9, 0],
  [10, 7, 1],
  [10, 69.9, 9],
  [10, 70, -1],
  [10, -1, -1],
  [0, 3, -1],
])('character under x: %i characters, x=%d → %i', (length, x, index) => {
  expect(charIndexAt(length, x, (n) => n * 7)).toBe(index);
});

test.each([
  // pointer x, window width → left
  [500, 1360, 488],
  [5, 1360, 4],
  [1300, 1360, 1020],
])('tooltip left for pointer %d in %d', (x, width, left) => {
  expect(tipPosition(x, 100, width)).toEqual({ left, top: 104 });
});

test.each([
  // brace x, rows, window → left, top, height
  [100, 3, { width: 1360, height: 860 }, { left: 100, top: 132, height: 108 }],
  [1200, 20, { width: 1360, height: 860 }, { left: 980, top: 132, height: 264 }],
  [0, 3, { width: 1360, height: 860 }, { left: 4, top: 132, height: 108 }],
  [100, 20, { width: 1360, height: 300 }, { left: 100, top: -166, height: 264 }],
])('completion list at x %d with %d rows', (x, rows, size, place) => {
  expect(listPosition(x, { top: 100, bottom: 130 }, rows, size)).toEqual(place);
});
