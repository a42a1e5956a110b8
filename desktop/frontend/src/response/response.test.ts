import { describe, expect, test } from 'vitest';
import { bodyShape, decodedSize, defaultMode, hexRow, mediaAddress, modeFor, offeredModes, proposedFileName } from './body';
import { exampleFromResponse, exampleHeaders, fitsExample, MAX_EXAMPLE_BYTES } from './example';
import { contractState, testCounts, timingBars } from './facts';
import { childPath, emptyTreeState, treeRows, type Json, type NodeRow } from './tree';
import type { ResponseRecord } from './types';

test.each([
  ['https://h/files/report%20(1).pdf', 'application/pdf', 'report_1_.pdf'],
  ['https://h/users', 'application/json; charset=utf-8', 'users.json'],
  ['https://h/users/', 'application/vnd.api+json', 'users.json'],
  ['https://h/a/%E0%A4%A', 'text/plain', '_E0_A4_A.txt'],
  ['https://h/dump.tar', 'application/zip', 'dump.tar'],
  ['https://h/logo', 'image/jpeg', 'logo.jpg'],
  ['https://h/', 'text/html', 'response.html'],
  ['not an address', '', 'response.bin'],
])('the file name proposed for %s (%s) is %s', (address, type, name) => {
  expect(proposedFileName(address, type)).toBe(name);
});

describe('body modes', () => {
  test.each([
    ['application/json', 'utf8', ['pretty', 'tree', 'raw'], 'pretty'],
    ['text/html', 'utf8', ['raw', 'preview'], 'raw'],
    ['image/png', 'base64', ['preview', 'hex'], 'preview'],
    ['application/zip', 'base64', ['hex'], 'hex'],
    ['application/pdf', 'base64', ['preview', 'hex'], 'preview'],
    ['text/plain', 'utf8', ['raw'], 'raw'],
  ])('%s as %s offers %j and opens in %s', (type, encoding, modes, first) => {
    const shape = bodyShape(type, encoding);
    expect(offeredModes(shape)).toEqual(modes);
    expect(defaultMode(shape)).toBe(first);
  });

  test('a chosen mode stays only while it is offered', () => {
    expect(modeFor(bodyShape('application/json', ''), 'raw')).toBe('raw');
    expect(modeFor(bodyShape('text/plain', ''), 'tree')).toBe('raw');
  });
});

test('media addresses carry only media types, so HTML never reaches a data frame', () => {
  expect(mediaAddress('image/png; x=1', 'AAA=', true)).toBe('data:image/png;base64,AAA=');
  expect(mediaAddress('image/svg+xml', '<svg/>', false)).toBe('data:image/svg+xml;charset=utf-8,%3Csvg%2F%3E');
  expect(mediaAddress('application/pdf', 'JVBE', true)).toBe('data:application/pdf;base64,JVBE');
  expect(mediaAddress('text/html', '<p>', false)).toBeNull();
  expect(mediaAddress('image/png,text/html', 'x', true)).toBeNull();
});

test('hex rows: offset, a gap after the eighth byte, a short last row padded', () => {
  const bytes = new Uint8Array([...'ABCDEFGHIJKLMNOP'].map((c) => c.charCodeAt(0)).concat([0, 0x7f, 0x41]));
  expect(hexRow(bytes, 0)).toBe('00000000  41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  ABCDEFGHIJKLMNOP');
  expect(hexRow(bytes, 16)).toBe(`00000010  00 7f 41 ${'   '.repeat(5)} ${'   '.repeat(8)} ..A`);
  expect(decodedSize('QUJD')).toBe(3);
  expect(decodedSize('QUI=')).toBe(2);
});

describe('JSON tree', () => {
  const paths = (doc: Json) => treeRows(doc, emptyTreeState()).map((r) => r.path);

  test.each([
    ['$', 'first-name', '$["first-name"]'],
    ['$[0]', 'id', '$[0].id'],
    ['$', '_a$1', '$._a$1'],
    ['$', '1a', '$["1a"]'],
    ['$.list', 3, '$.list[3]'],
  ])('%s with %j is %s', (parent, key, path) => {
    expect(childPath(parent, key)).toBe(path);
  });

  test('a root child of 50 entries starts open, one of 60 closed, deeper nodes closed', () => {
    const doc = { small: Array.from({ length: 50 }, (_, i) => i), big: Array.from({ length: 60 }, (_, i) => i), deep: { inner: { x: 1 } } };
    const rows = treeRows(doc, emptyTreeState()).filter((r): r is NodeRow => r.type === 'node');
    const open = (path: string) => rows.find((r) => r.path === path)?.open;
    expect([open('$'), open('$.small'), open('$.big'), open('$.deep'), open('$.deep.inner')]).toEqual([true, true, false, true, false]);
    expect(paths([{ id: 1 }])).toEqual(['$', '$[0]', '$[0].id']);
  });

  test('250 entries show 100 and a "more" row, then all after one step', () => {
    const doc = Array.from({ length: 250 }, (_, i) => i);
    const first = treeRows(doc, emptyTreeState());
    expect(first).toHaveLength(102);
    expect(first.at(-1)).toMatchObject({ type: 'more', remaining: 150 });
    const all = treeRows(doc, { toggled: {}, more: { $: 1 } });
    expect(all).toHaveLength(251);
  });
});

test.each([
  [{ dns: 10, connect: 20, tls: 30, ttfb: 160, total: 200 }, [[0, 5], [5, 10], [15, 15], [30, 50], [80, 20]], false],
  [{ dns: 0, connect: 0, tls: 0, ttfb: 999, total: 1000 }, [[0, 0], [0, 0], [0, 0], [0, 99.9], [99.9, 0.8]], true],
])('timing bars of %j', (timings, expected, reused) => {
  const { bars, reused: r } = timingBars(timings);
  expect(bars.map((b) => [Number(b.start.toFixed(3)), Number(b.width.toFixed(3))])).toEqual(expected);
  expect(r).toBe(reused);
});

test.each([
  [{ specError: 'bad yaml', operation: 'GET /x' }, { kind: 'specError' }],
  [{}, { kind: 'unlisted' }],
  [{ operation: 'GET /x', problems: [{ path: '$.a', message: 'm' }, { path: '$.b', message: 'w', warning: true }] }, { kind: 'failing', count: 1 }],
  [{ operation: 'GET /x', problems: [{ path: '$.b', message: 'w', warning: true }] }, { kind: 'ok' }],
])('contract %j gives %j', (contract, state) => {
  expect(contractState(contract)).toEqual(state);
});

test('skipped tests count as neither passed nor failed', () => {
  expect(testCounts([{ name: 'a', passed: true }, { name: 'b', passed: false }, { name: 'c', passed: false, skip: true }])).toEqual({ passed: 1, failed: 1, total: 3 });
});

describe('saving as an example', () => {
  const response: ResponseRecord = {
    status: 201,
    statusText: 'Created',
    body: 'AAEC',
    bodyEncoding: 'base64',
    size: 3,
    headers: [
      { name: 'Content-Type', value: 'image/png' },
      { name: 'Content-Length', value: '3' },
      { name: 'DATE', value: 'x' },
      { name: 'Set-Cookie', value: 's=1' },
      { name: 'X-Id', value: '7' },
    ],
  };

  test('keeps the headers that describe the answer and marks base64 bodies', () => {
    expect(exampleHeaders(response.headers).map((h) => h.name)).toEqual(['Content-Type', 'X-Id']);
    const example = exampleFromResponse(response, { relPath: 'a.yaml', name: 'a', method: 'GET', url: '/a?x=1' }, 'Пример');
    expect(example).toMatchObject({ name: '201 Created', status: 201, body: 'AAEC', bodyEncoding: 'base64', request: { method: 'GET', url: '/a?x=1' } });
    expect(exampleFromResponse({ body: 'x' }, { relPath: 'a', name: 'a' }, 'Пример').name).toBe('Пример');
  });

  test.each([
    [MAX_EXAMPLE_BYTES, false, true],
    [MAX_EXAMPLE_BYTES + 1, false, false],
    [10, true, false],
  ])('%i bytes, truncated %s: fits %s', (size, truncated, fits) => {
    expect(fitsExample({ size, truncated })).toBe(fits);
  });
});
