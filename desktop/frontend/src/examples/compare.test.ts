import { describe, expect, test } from 'vitest';
import { compareSides, headerDifferences, headerLines, MAX_DIFFERENCES, shortValue, structuralDiff, type Side } from './compare';
import { decodedSize } from '../response/body';
import { examplePreview, exampleKind, previewable } from './exampleBody';

const side = (body: string, headers: Side['headers'] = [], binary = false): Side => ({ label: 'x', status: 200, headers, body, binary });
const both = { ignoreOrder: true, ignoreService: true };

describe('comparing responses', () => {
  test('reordered members are the same body while order is ignored; with it kept the texts differ but nothing is listed', () => {
    const a = side('{"a":1,"b":{"y":2,"x":1}}');
    const b = side('{"b":{"x":1,"y":2},"a":1}');
    expect(compareSides(a, b, both, '')).toMatchObject({ structural: true, sameBody: true, differences: [] });
    expect(compareSides(a, b, { ...both, ignoreOrder: false }, '')).toMatchObject({ structural: true, sameBody: false, differences: [] });
  });

  test.each([
    [[1, 2], [1, 2, 3], [{ kind: 'added', path: '$[2]', after: 3 }]],
    [[1, 2, 3], [1], [{ kind: 'removed', path: '$[1]', before: 2 }, { kind: 'removed', path: '$[2]', before: 3 }]],
    [{ a: 1, 'b-c': true }, { a: 2, d: null }, [{ kind: 'changed', path: '$.a', before: 1, after: 2 }, { kind: 'removed', path: '$["b-c"]', before: true }, { kind: 'added', path: '$.d', after: null }]],
    [{ a: [1] }, { a: { 0: 1 } }, [{ kind: 'changed', path: '$.a', before: [1], after: { 0: 1 } }]],
  ])('%j against %j', (a, b, differences) => {
    expect(structuralDiff(a, b)).toEqual(differences);
  });

  test('collecting stops at 500 differences; long values are cut', () => {
    const n = 800;
    expect(structuralDiff(Array.from({ length: n }, () => 0), Array.from({ length: n }, () => 1))).toHaveLength(MAX_DIFFERENCES);
    expect(shortValue('x'.repeat(100))).toHaveLength(80);
    expect(shortValue('x'.repeat(100)).endsWith('…')).toBe(true);
    expect(shortValue({ a: 1 })).toBe('{"a":1}');
  });

  test('headers count once per differing name; service headers are left out on request', () => {
    const a = [{ name: 'Date', value: 'Mon' }, { name: 'X-A', value: '1' }, { name: 'Vary', value: 'a' }, { name: 'Vary', value: 'b' }];
    const b = [{ name: 'date', value: 'Tue' }, { name: 'x-a', value: '2' }, { name: 'Vary', value: 'a' }, { name: 'X-New', value: '' }];
    expect(headerDifferences(headerLines(a, true), headerLines(b, true))).toBe(3);
    expect(headerDifferences(headerLines(a, false), headerLines(b, false))).toBe(4);
    expect(compareSides(side('', a), side('', b), both, '').headerDiffs).toBe(3);
  });

  test('a base64 side is shown as a placeholder and compared by its raw body', () => {
    const r = compareSides(side('AAEC', [], true), side('AAEC', [], true), both, '(bin)');
    expect(r).toMatchObject({ structural: false, before: '(bin)', after: '(bin)', sameBody: true });
    expect(compareSides(side('AAEC', [], true), side('AAED', [], true), both, '(bin)').sameBody).toBe(false);
    expect(compareSides(side('not json'), side('{}'), both, '')).toMatchObject({ structural: false, before: 'not json', sameBody: false });
  });
});

describe('example bodies', () => {
  test.each([
    ['QUJDRA==', 4],
    ['QUJDREU=', 5],
    ['QUJDREVG', 6],
    ['', 0],
  ])('base64 %j holds %i bytes', (text, n) => {
    expect(decodedSize(text)).toBe(n);
  });

  test.each([
    ['', '  [1]', 'json'],
    ['', 'plain', 'text'],
    ['image/svg+xml', '<svg/>', 'xml'],
    ['text/html; charset=utf-8', '', 'html'],
    ['application/problem+json', '', 'json'],
  ])('type %j with body %j is %s', (type, body, kind) => {
    expect(exampleKind(type, body)).toBe(kind);
  });

  test('previews: PNG as an image, SVG text as an image, HTML as text for a sandboxed frame, other binary as a note', () => {
    const ct = (value: string) => [{ name: 'Content-Type', value }];
    expect(examplePreview({ name: 'a', status: 200, headers: ct('image/png'), body: 'iVBO', bodyEncoding: 'base64' })).toEqual({ kind: 'image', address: 'data:image/png;base64,iVBO' });
    expect(examplePreview({ name: 'a', status: 200, headers: ct('image/svg+xml'), body: '<svg/>' })).toMatchObject({ kind: 'image' });
    expect(examplePreview({ name: 'a', status: 200, headers: ct('text/html'), body: '<b>x</b>' })).toEqual({ kind: 'html', body: '<b>x</b>' });
    expect(examplePreview({ name: 'a', status: 200, headers: ct('application/zip'), body: 'UEsD', bodyEncoding: 'base64' })).toEqual({ kind: 'binary', type: 'application/zip' });
    expect(examplePreview({ name: 'a', status: 200, headers: [], body: '{"a":1}' })).toEqual({ kind: 'text', text: '{\n  "a": 1\n}', lang: 'json' });
    expect(previewable({ name: 'a', status: 200, headers: ct('text/plain'), body: 'x' })).toBe(false);
  });
});
