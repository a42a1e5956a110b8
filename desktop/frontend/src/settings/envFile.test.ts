import { expect, test } from 'vitest';
import { environmentName, mergeVariables, variablesFromFile } from './envFile';

test.each([
  ['API_URL=https://api.test', [{ name: 'API_URL', value: 'https://api.test' }]],
  ['  export TOKEN = abc  ', [{ name: 'TOKEN', value: 'abc' }]],
  ['PASS="p#ss word"', [{ name: 'PASS', value: 'p#ss word' }]],
  ["PASS='x # y' # the admin's", [{ name: 'PASS', value: 'x # y' }]],
  ['COLOR=#fff', [{ name: 'COLOR', value: '#fff' }]],
  ['HOST=localhost # local only', [{ name: 'HOST', value: 'localhost' }]],
  ['EMPTY=', [{ name: 'EMPTY', value: '' }]],
  ['QUOTE="unclosed', [{ name: 'QUOTE', value: '"unclosed' }]],
  ['app.port-2=8080', [{ name: 'app.port-2', value: '8080' }]],
  ['1BAD=x\n-bad=y\nno equals\n# A=1\nОК=да', []],
  ['\uFEFFA=1\r\nB=2\r\n', [{ name: 'A', value: '1' }, { name: 'B', value: '2' }]],
])('the .env text %j holds %j', (text, variables) => {
  expect(variablesFromFile(text)).toEqual(variables);
});

test.each([
  [
    'an exported environment',
    { name: 'Staging', values: [{ key: 'baseUrl', value: 'https://staging.test', enabled: true }, { key: 'token', value: 's3cr3t', type: 'secret' }, { key: '', value: 'x' }, { value: 'no key' }] },
    [{ name: 'baseUrl', value: 'https://staging.test' }, { name: 'token', value: 's3cr3t', secret: true }],
  ],
  ['the API shape', { environment: { values: [{ key: 'n', value: 5 }, { key: 'none' }] } }, [{ name: 'n', value: '5' }, { name: 'none', value: '' }]],
  ['JSON without either list', { info: { name: 'collection' }, item: [] }, []],
  ['a JSON list', [{ key: 'a', value: '1' }], []],
])('a Postman file: %s', (_, doc, variables) => {
  expect(variablesFromFile(JSON.stringify(doc))).toEqual(variables);
});

test.each([
  ['Staging.postman_environment.json', 'Staging'],
  ['dev.env', 'dev'],
  ['.env', ''],
  ['.env.local', 'env.local'],
  ['prod.JSON', 'prod'],
  ['team.yaml', 'team.yaml'],
])('the environment made from %j is named %j', (file, name) => {
  expect(environmentName(file)).toBe(name);
});

test('dropped variables replace those of the same names, which move to the end; the others stay', () => {
  const existing = [
    { name: 'a', value: '1' },
    { name: 'b', value: '2', secret: true },
    { name: 'c', value: '3' },
  ];
  const incoming = [
    { name: 'b', value: 'new' },
    { name: 'd', value: '4' },
    { name: 'b', value: 'newer' },
  ];
  expect(mergeVariables(existing, incoming)).toEqual([
    { name: 'a', value: '1' },
    { name: 'c', value: '3' },
    { name: 'd', value: '4' },
    { name: 'b', value: 'newer' },
  ]);
});
