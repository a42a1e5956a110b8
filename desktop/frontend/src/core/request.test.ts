import { describe, expect, test } from 'vitest';
import { buildAddress, fromStored, isDirty, isStreaming, parseAddress, pathVariablesOf, requestSnapshot, toStored } from './request';
import type { KV, Request } from './types';

describe('parseAddress', () => {
  test.each<[string, string, KV[]]>([
    ['/x?a=1&b#frag', '/x', [{ name: 'a', value: '1' }, { name: 'b', value: '' }]],
    ['/x#f?a=1', '/x#f?a=1', []],
    ['/x', '/x', []],
    ['/x?', '/x', []],
    ['/x?&&a=1&', '/x', [{ name: 'a', value: '1' }]],
    ['/x?q=a%20b&p=c+d', '/x', [{ name: 'q', value: 'a b' }, { name: 'p', value: 'c d' }]],
    ['/x?%E0=1&v=%E0', '/x', [{ name: '%E0', value: '1' }, { name: 'v', value: '%E0' }]],
    ['/x?a=b=c', '/x', [{ name: 'a', value: 'b=c' }]],
    ['{{base}}/u?id={{id}}', '{{base}}/u', [{ name: 'id', value: '{{id}}' }]],
  ])('%s', (address, base, params) => {
    expect(parseAddress(address)).toEqual({ base, params });
  });
});

test('buildAddress writes enabled rows with a name or value, unencoded', () => {
  const rows: KV[] = [
    { name: 'q', value: 'a b' },
    { name: 'off', value: '1', disabled: true },
    { name: '', value: '' },
    { name: 'flag', value: '' },
    { name: '', value: 'v' },
  ];
  expect(buildAddress('/x', rows)).toBe('/x?q=a b&flag&=v');
  expect(buildAddress('/x', [{ name: 'off', value: '1', disabled: true }])).toBe('/x');
});

test.each<[string, string[]]>([
  ['/users/:id/posts/:id/:x', ['id', 'x']],
  ['{{base}}/files/:name.json?x=:q#:frag', ['name.json']],
  ['/a/:1bad/:_ok/:x-y', ['_ok', 'x-y']],
  ['/a:b/:', []],
])('pathVariablesOf %s', (address, names) => {
  expect(pathVariablesOf(address)).toEqual(names);
});

describe('stored and edited forms', () => {
  const stored: Request = {
    relPath: 'users/get.yaml',
    type: 'http',
    name: 'Get',
    method: 'GET',
    url: '/users/:id?a=1#frag',
    params: [
      { name: 'b', value: '2' },
      { name: 'off', value: '3', disabled: true },
    ],
    pathVars: [{ name: 'id', value: '7' }],
  };

  test('fromStored puts the query into the address, the fragment goes', () => {
    const draft = fromStored(stored);
    expect(draft.url).toBe('/users/:id?a=1&b=2');
    expect(draft.params).toEqual([{ name: 'a', value: '1' }, ...stored.params!]);
  });

  test('toStored keeps the base and the parameters, path variables follow the address', () => {
    const draft: Request = { ...fromStored(stored), url: '/users/:id/:tab?a=1', pathVars: [{ name: 'gone', value: 'x' }, { name: 'id', value: '7' }] };
    const out = toStored(draft);
    expect(out.url).toBe('/users/:id/:tab');
    expect(out.params).toEqual(draft.params);
    expect(out.pathVars).toEqual([
      { name: 'id', value: '7' },
      { name: 'tab', value: '' },
    ]);
    expect(toStored({ ...draft, url: '/plain' }).pathVars).toBeUndefined();
    expect(toStored({ ...draft, type: 'grpc' }).pathVars).toBeUndefined();
    expect(toStored({ relPath: 'a.yaml', name: 'a' }).params).toEqual([]);
  });

  test('the order in which keys were set never makes a tab dirty', () => {
    const a: Request = { relPath: 'r.yaml', name: 'r', method: 'POST', url: '/x', body: { type: 'json', json: '{}' }, headers: [] };
    const b = { headers: [], body: { json: '{}', type: 'json' }, url: '/x', method: 'POST', name: 'r', relPath: 'r.yaml' } as Request;
    expect(requestSnapshot(b)).toBe(requestSnapshot(a));
    expect(Object.keys(toStored(b))).toEqual(['relPath', 'name', 'method', 'url', 'params', 'headers', 'body']);
    expect(isDirty({ draft: b, saved: requestSnapshot(a) })).toBe(false);
    expect(isDirty({ draft: { ...b, url: '/y' }, saved: requestSnapshot(a) })).toBe(true);
  });
});

test.each<[string, Request, unknown, boolean]>([
  ['websocket', { relPath: 'w', name: 'w', type: 'websocket' }, undefined, true],
  ['sse', { relPath: 's', name: 's', type: 'sse' }, undefined, true],
  ['http', { relPath: 'h', name: 'h', type: 'http' }, undefined, false],
  ['grpc without services', { relPath: 'g', name: 'g', type: 'grpc', grpc: { method: 'pkg.S/Watch' } }, undefined, false],
  [
    'grpc server streaming',
    { relPath: 'g', name: 'g', type: 'grpc', grpc: { method: 'pkg.S/Watch' } },
    [{ name: 'pkg.S', methods: [{ name: 'Watch', fullName: 'pkg.S/Watch', serverStreaming: true }] }],
    true,
  ],
  [
    'grpc unary',
    { relPath: 'g', name: 'g', type: 'grpc', grpc: { method: 'pkg.S/Get' } },
    [{ name: 'pkg.S', methods: [{ name: 'Get', fullName: 'pkg.S/Get' }] }],
    false,
  ],
])('isStreaming: %s', (_, draft, services, expected) => {
  expect(isStreaming({ draft, grpcServices: services as never })).toBe(expected);
});
