import { describe, expect, test } from 'vitest';
import { exampleFromSend } from './examples';
import { normalizeScenario } from './scenario';

test('a scenario loses blank rows and defaults on its way to the program', () => {
  const input = {
    relPath: '',
    name: '  Checkout  ',
    docs: 'd',
    continueOnFail: false,
    steps: [
      {
        request: 'auth/login.yaml',
        name: '  ',
        disabled: false,
        delay: 0,
        set: [{ name: 'user', value: 'u' }, { name: '', value: 'lost' }],
        extract: [
          { name: 'token', from: 'body', path: 'token' },
          { name: 'code', from: 'status', path: 'ignored' },
          { name: 'id', from: 'header', path: 'X-Id' },
          { name: '', from: 'body', path: 'x' },
        ],
        expect: {
          status: 200,
          maxMs: 0,
          body: [
            { path: ' token ', op: 'exists', value: 'x' },
            { path: 'n', op: 'equals', value: '1' },
            { path: 'gone', op: 'missing', value: 'y' },
            { path: '  ', op: 'equals', value: '1' },
          ],
        },
      },
      { request: '', name: ' pause ', delay: 500, disabled: true, expect: { status: 0, maxMs: 0, body: [] } },
    ],
  };
  expect(normalizeScenario(input)).toEqual({
    relPath: '',
    name: 'Checkout',
    docs: 'd',
    continueOnFail: false,
    steps: [
      {
        request: 'auth/login.yaml',
        set: [{ name: 'user', value: 'u' }],
        extract: [
          { name: 'token', path: 'token' },
          { name: 'code', from: 'status', path: '' },
          { name: 'id', from: 'header', path: 'X-Id' },
        ],
        expect: {
          status: 200,
          maxMs: 0,
          body: [
            { path: 'token', value: '' },
            { path: 'n', op: 'equals', value: '1' },
            { path: 'gone', op: 'missing', value: '' },
          ],
        },
      },
      { request: '', name: 'pause', disabled: true, delay: 500 },
    ],
  });
});

describe('each step keeps only what it says', () => {
  const one = (step: object) => (normalizeScenario({ name: 's', steps: [{ request: 'a.yaml', ...step }] }) as { steps: object[] }).steps[0];
  test.each([
    ['only a blank-path check: no expect', { expect: { status: 0, maxMs: 0, body: [{ path: '  ', op: 'equals', value: '1' }] } }, { request: 'a.yaml' }],
    ['a time limit alone', { expect: { maxMs: 500 } }, { request: 'a.yaml', expect: { status: 0, maxMs: 500, body: [] } }],
    ['a status beside a blank-path check', { expect: { status: 404, body: [{ path: '' }] } }, { request: 'a.yaml', expect: { status: 404, maxMs: 0, body: [] } }],
    ['a check without an op is an exists check', { expect: { body: [{ path: '$.id', value: 'x' }] } }, { request: 'a.yaml', expect: { status: 0, maxMs: 0, body: [{ path: '$.id', value: '' }] } }],
    [
      'extracts: status keeps an empty path, body has no from',
      { extract: [{ name: 'code', from: 'status', path: '$.x' }, { name: 'id', from: '', path: '$.id' }, { name: 'h', from: 'header', path: 'X-Id' }] },
      { request: 'a.yaml', extract: [{ name: 'code', from: 'status', path: '' }, { name: 'id', path: '$.id' }, { name: 'h', from: 'header', path: 'X-Id' }] },
    ],
    ['rows without a name leave no list', { set: [{ name: ' ', value: 'v' }], extract: [{ name: '', path: '$.a' }] }, { request: 'a.yaml' }],
    ['defaults are left out', { name: '', disabled: false, delay: 0 }, { request: 'a.yaml' }],
  ])('%s', (_, step, want) => {
    expect(one(step)).toEqual(want);
  });
});

test('an example keeps the request as written: enabled headers, the body, GraphQL as a JSON body', () => {
  const headers = [
    { name: 'Accept', value: 'application/json' },
    { name: 'X-Off', value: '1', disabled: true },
    { name: '', value: 'nameless' },
  ];
  expect(exampleFromSend({ relPath: 'a', name: 'a', method: 'PUT', url: '/x?a=1', headers, body: { type: 'none', json: '{}' } })).toEqual({
    method: 'PUT',
    url: '/x?a=1',
    headers: [{ name: 'Accept', value: 'application/json' }],
  });
  const gql = exampleFromSend({ relPath: 'g', name: 'g', type: 'graphql', method: 'GET', url: '/gql', graphql: { query: '{ a }', variables: '{"id": 1}' } });
  expect(gql).toMatchObject({ method: 'POST', body: { type: 'json', json: '{\n  "query": "{ a }",\n  "variables": {\n    "id": 1\n  }\n}' } });
  const loose = exampleFromSend({ relPath: 'g', name: 'g', type: 'graphql', url: '/gql', graphql: { query: 'q', variables: 'not json' } });
  expect(JSON.parse(loose.body!.json!)).toEqual({ query: 'q', variables: 'not json' });
});
