import { expect, test } from 'vitest';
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
