import { describe, expect, test } from 'vitest';
import { toStored } from '../core/request';
import type { Request } from '../core/types';
import {
  appendSnippet,
  applyCurl,
  curlNeedsConfirm,
  customMethod,
  dropIndex,
  DEFAULT_GRAPHQL_QUERY,
  isCurl,
  sectionBadge,
  sectionOf,
  shortName,
  withAddress,
  withParams,
  withPathVar,
  withType,
} from './requestEdits';

const draft = (over: Partial<Request> = {}): Request => ({ relPath: 'r.yaml', name: 'r', type: 'http', method: 'GET', url: '', ...over });

describe('address and parameters in step', () => {
  test('typing a query gives enabled parameters with the disabled ones after them; disabling one takes it out of the address', () => {
    const start = draft({ url: '/x?a=1', params: [{ name: 'a', value: '1' }, { name: 'off', value: '0', disabled: true }] });
    const typed = withAddress(start, '/x?a=1&b=2');
    expect(typed.params).toEqual([
      { name: 'a', value: '1' },
      { name: 'b', value: '2' },
      { name: 'off', value: '0', disabled: true },
    ]);
    const disabled = withParams(typed, typed.params!.map((p) => (p.name === 'b' ? { ...p, disabled: true } : p)));
    expect(disabled.url).toBe('/x?a=1');
    expect(disabled.params!.map((p) => p.name)).toEqual(['a', 'b', 'off']);
  });

  test('a path variable value survives removing and typing back its segment, and is not saved meanwhile', () => {
    let d = draft({ url: '/users/:id', pathVars: [{ name: 'id', value: '{{userId}}' }] });
    d = withAddress(d, '/users/');
    expect(toStored(d).pathVars).toBeUndefined();
    d = withAddress(d, '/users/:i');
    expect(d.pathVars).toEqual([{ name: 'i', value: '' }, { name: 'id', value: '{{userId}}' }]);
    d = withAddress(d, '/users/:id');
    expect(d.pathVars![0]).toEqual({ name: 'id', value: '{{userId}}' });
    expect(toStored(d).pathVars).toEqual([{ name: 'id', value: '{{userId}}' }]);
  });

  test('gRPC: only the address changes', () => {
    const d = draft({ type: 'grpc', url: 'h:1', params: [{ name: 'a', value: '1' }] });
    expect(withAddress(d, 'h:2?x=1/:id')).toEqual({ ...d, url: 'h:2?x=1/:id' });
  });

  test('a path variable value is set, or added when missing', () => {
    const d = draft({ url: '/a/:x/:y', pathVars: [{ name: 'x', value: '' }] });
    expect(withPathVar(withPathVar(d, 'x', '1'), 'y', '2').pathVars).toEqual([
      { name: 'x', value: '1' },
      { name: 'y', value: '2' },
    ]);
  });
});

describe('type change', () => {
  test.each([
    ['graphql', 'POST'],
    ['sse', 'GET'],
    ['websocket', 'PUT'],
    ['grpc', 'PUT'],
    ['http', 'PUT'],
  ])('to %s the method becomes %s', (type, method) => {
    expect(withType(draft({ method: 'PUT' }), type).method).toBe(method);
  });

  test('missing blocks are made; blocks of other types stay', () => {
    const gql = withType(draft(), 'graphql');
    expect(gql.graphql).toEqual({ query: DEFAULT_GRAPHQL_QUERY, variables: '', operationName: '' });
    expect(DEFAULT_GRAPHQL_QUERY).toBe('query {\n  \n}');
    const back = withType({ ...gql, graphql: { query: '{ me }' } }, 'http');
    expect(back.graphql).toEqual({ query: '{ me }' });
    expect(withType(back, 'graphql').graphql).toEqual({ query: '{ me }' });
    expect(withType(draft(), 'grpc').grpc).toEqual({ method: '', message: '{}', protoFiles: [], importPaths: [], tls: false, metadata: [] });
    expect(withType(draft(), 'websocket').websocket).toEqual({ messages: [] });
  });
});

test.each([
  ['purge me', 'PURGEME'],
  ['propfind', 'PROPFIND'],
  ['m-search_2', 'M-SEARCH_2'],
  ['  ', ''],
  ['GET/../x', 'GETX'],
  ['пост', ''],
])('custom method %j → %j', (typed, method) => {
  expect(customMethod(typed)).toBe(method);
});

test.each([
  ['https://api.example.com/v1/users/42', 'users/42'],
  ['wss://h/a/b/c', 'b/c'],
  ['grpcs://h:443/pkg.Svc/Call', 'pkg.Svc/Call'],
  ['https://api.example.com', 'api.example.com'],
  ['https://api.example.com/', 'api.example.com'],
  ['{{baseUrl}}/users', ''],
  ['https://{{host}}/users/{{id}}', 'users/x'],
  ['not an address', ''],
  ['localhost:50051', ''],
  ['https://h/%D0%BF%D1%83%D1%82%D1%8C', 'путь'],
])('short name of %s is %j', (address, name) => {
  expect(shortName(address)).toBe(name);
});

test.each([
  ['curl https://x', true],
  ['curl.exe -X POST https://x', true],
  ['curl', false],
  ['curlx https://x', false],
  [' curl https://x', false],
])('%j is a cURL command: %s', (text, yes) => {
  expect(isCurl(text)).toBe(yes);
});

describe('cURL over a draft', () => {
  test.each<[string, Partial<Request>, boolean]>([
    ['an empty request', {}, false],
    ['only a disabled header', { headers: [{ name: 'X', value: '1', disabled: true }] }, false],
    ['inherited auth, no body', { auth: { type: 'inherit' }, body: { type: 'none' } }, false],
    ['a header', { headers: [{ name: 'X', value: '1' }] }, true],
    ['a body', { body: { type: 'json', json: '{}' } }, true],
    ['bearer auth', { auth: { type: 'bearer' } }, true],
  ])('%s asks first: %s', (_, over, asks) => {
    expect(curlNeedsConfirm(draft(over))).toBe(asks);
  });

  test('applying sets type, method, address with its parameters, headers, body and auth', () => {
    const parsed: Request = {
      relPath: '',
      name: 'x',
      method: 'POST',
      url: 'https://h/users/:id?a=1',
      params: [{ name: 'b', value: '2' }],
      headers: [{ name: 'Content-Type', value: 'application/json' }],
      body: { type: 'json', json: '{}' },
      auth: { type: 'basic', basic: { username: 'u', password: 'p' } },
    };
    const applied = applyCurl(draft({ type: 'graphql', name: 'keep', docs: 'kept' }), parsed);
    expect(applied).toMatchObject({ type: 'http', method: 'POST', name: 'keep', docs: 'kept', url: 'https://h/users/:id?a=1&b=2', body: parsed.body, auth: parsed.auth });
    expect(applied.params).toEqual([{ name: 'a', value: '1' }, { name: 'b', value: '2' }]);
    expect(applied.pathVars).toEqual([{ name: 'id', value: '' }]);
  });
});

test.each([
  ['', 'pm.a();', 'pm.a();\n'],
  ['x();', 'pm.a();', 'x();\npm.a();\n'],
  ['x();\n\n\r\n', 'pm.a();', 'x();\npm.a();\n'],
])('snippet appended to %j', (script, code, result) => {
  expect(appendSnippet(script, code)).toBe(result);
});

test('section badges count named enabled rows and path variables, or show a dot', () => {
  const d = draft({
    url: '/a/:x?q=1',
    params: [{ name: 'q', value: '1' }, { name: '', value: 'v' }, { name: 'off', value: '', disabled: true }],
    headers: [{ name: 'A', value: '' }, { name: 'B', value: '', disabled: true }],
    body: { type: 'none' },
    auth: { type: 'inherit' },
    scripts: { pre: '  \n' },
    docs: 'd',
  });
  expect((['params', 'headers', 'body', 'auth', 'scripts', 'docs'] as const).map((s) => sectionBadge(d, s))).toEqual([2, 1, false, false, false, true]);
  const grpc = draft({ type: 'grpc', headers: [{ name: 'A', value: '' }], grpc: { method: '', metadata: [{ name: 'm', value: '' }], protoFiles: ['a.proto'] } });
  expect([sectionBadge(grpc, 'metadata'), sectionBadge(grpc, 'proto')]).toEqual([2, 1]);
});

test.each([
  ['http', 'body', 'body'],
  ['http', 'query', 'params'],
  ['graphql', undefined, 'query'],
  ['grpc', 'proto', 'proto'],
  ['websocket', 'scripts', 'messages'],
  ['weird', undefined, 'params'],
])('a %s tab with section %s shows %s', (type, section, shown) => {
  expect(sectionOf({ type }, section)).toBe(shown);
});

test.each([
  // from, over, after → new index (of the list without the dragged tab)
  [0, 2, false, 1],
  [0, 2, true, 2],
  [3, 1, false, 1],
  [3, 1, true, 2],
  [1, 1, true, 1],
  [1, 1, false, 1],
])('a tab dragged from %i over %i (after: %s) lands at %i', (from, over, after, index) => {
  expect(dropIndex(from, over, after)).toBe(index);
});
