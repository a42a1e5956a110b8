import { buildSchema, introspectionFromSchema } from 'graphql';
import { describe, expect, test } from 'vitest';
import type { StreamEventBody } from '../core/types';
import { formatQuery, operationNames, schemaFromIntrospection, typeCount } from './graphql';
import { addPaths, findMethod, keepFilled, messageFor, methodLabel } from './grpc';
import { exampleEvents, filterEvents, logContent, logFileName, sessionExample } from './streamLog';

describe('GraphQL', () => {
  const schema = buildSchema('type Query { me: User } type User { id: ID! name: String }');
  const introspection = introspectionFromSchema(schema);

  test.each([
    ['an answer with data', JSON.stringify({ data: introspection }), true],
    ['a bare result', JSON.stringify(introspection), true],
    ['not JSON', '{oops', false],
    ['JSON without a schema', '{"data": {"x": 1}}', false],
    ['a schema that does not build', JSON.stringify({ data: { __schema: { types: [{ kind: 'OBJECT', name: 'Broken' }] } } }), false],
    ['null', 'null', false],
    ['empty', '', false],
  ])('%s', (_, text, builds) => {
    expect(schemaFromIntrospection(text) !== null).toBe(builds);
  });

  test('type count leaves out the introspection types', () => {
    // Query, User, ID, String and Boolean (the introspection types use it too).
    expect(typeCount(schemaFromIntrospection(JSON.stringify({ data: introspection }))!)).toBe(5);
  });

  test.each([
    ['query A { me { id } } mutation B { x } subscription C { y }', ['A', 'B', 'C']],
    ['{ me { id } }', []],
    ['query A { me } { anonymous }', ['A']],
    ['query A { me', []],
    ['fragment F on User { id } query Q { me { ...F } }', ['Q']],
  ])('operations of %j', (query, names) => {
    expect(operationNames(query)).toEqual(names);
  });

  test('formatting prints the standard form; a parse error is thrown', () => {
    expect(formatQuery('query   A{me{id   name}}')).toBe('query A {\n  me {\n    id\n    name\n  }\n}');
    expect(() => formatQuery('query {')).toThrow();
  });
});

describe('gRPC', () => {
  test.each([
    [{ name: 'Say' }, 'Say'],
    [{ name: 'Chat', clientStreaming: true, serverStreaming: true }, 'Chat  ⇅ двунаправленный'],
    [{ name: 'Watch', serverStreaming: true }, 'Watch  ↓ поток ответов'],
    [{ name: 'Upload', clientStreaming: true }, 'Upload  ↑ поток запросов'],
  ])('label of %j', (method, label) => {
    expect(methodLabel(method)).toBe(label);
  });

  test.each([
    ['', '{"a": 1}', '{"a": 1}'],
    ['{}', '{"a": 1}', '{"a": 1}'],
    [' {} ', '{"a": 1}', '{"a": 1}'],
    ['{"kept": true}', '{"a": 1}', '{"kept": true}'],
    ['{}', '', '{}'],
  ])('message %j with template %j becomes %j', (current, template, message) => {
    expect(messageFor(current, template)).toBe(message);
  });

  test('methods are found by full name or service and name; lists keep order without repeats or blanks', () => {
    const services = [{ name: 'pkg.Svc', methods: [{ name: 'A', fullName: 'pkg.Svc/A' }, { name: 'B' }] }];
    expect(findMethod(services, 'pkg.Svc/A')?.name).toBe('A');
    expect(findMethod(services, 'pkg.Svc/B')?.name).toBe('B');
    expect(findMethod(services, 'other/A')).toBeUndefined();
    expect(addPaths(['a.proto'], ['b.proto', 'a.proto', 'b.proto'])).toEqual(['a.proto', 'b.proto']);
    expect(keepFilled(['protos', ' ', '', 'vendor'])).toEqual(['protos', 'vendor']);
  });
});

describe('stream log', () => {
  const at = (ms: number) => new Date(Date.UTC(2026, 0, 2, 3, 4, 5) + ms).toISOString();
  const events: StreamEventBody[] = [
    { time: at(0), kind: 'open', data: 'HTTP/1.1 101' },
    { time: at(5), kind: 'info', data: 'headers: a=b' },
    { time: at(5), kind: 'out', data: '{"type":"ping"}' },
    { time: at(250), kind: 'in', data: 'aGk=', binary: true },
    { time: at(300), kind: 'in', data: 'tick', name: 'update', id: '7' },
    { time: at(900), kind: 'close', data: '' },
  ];

  test('example events: no open or info, `at` from the first logged event, written only above 0', () => {
    expect(exampleEvents(events)).toEqual([
      { kind: 'out', data: '{"type":"ping"}', at: 5 },
      { kind: 'in', data: 'aGk=', binary: true, at: 250 },
      { kind: 'in', data: 'tick', name: 'update', at: 300 },
      { kind: 'close', data: '', at: 900 },
    ]);
    expect(exampleEvents([{ time: at(0), kind: 'in', data: 'x' }])).toEqual([{ kind: 'in', data: 'x' }]);
    expect(exampleEvents(events.slice(0, 2))).toEqual([]);
  });

  test.each([
    ['websocket', 101],
    ['sse', 200],
    ['grpc', 200],
  ])('a %s session is saved with status %d', (type, status) => {
    expect(sessionExample('S', type, { method: 'GET', url: 'u' }, [])).toEqual({ name: 'S', status, headers: [], body: '', request: { method: 'GET', url: 'u' }, events: [] });
  });

  test.each([
    ['a/b:c', 'a_b_c-2026-01-02-03-04-05.json'],
    ['', 'stream-2026-01-02-03-04-05.json'],
    ['x\\\\y*?"<>|z', 'x_y_z-2026-01-02-03-04-05.json'],
    ['Live feed', 'Live feed-2026-01-02-03-04-05.json'],
  ])('log file of %j is %s', (name, file) => {
    expect(logFileName(name, new Date(Date.UTC(2026, 0, 2, 3, 4, 5, 678)))).toBe(file);
  });

  test('log content: two-space JSON with a final line break; name and binary only when present', () => {
    const text = logContent({ name: 'Feed', url: 'wss://h/x' }, events.slice(3, 5));
    expect(text.endsWith('}\n')).toBe(true);
    expect(JSON.parse(text)).toEqual({
      request: 'Feed',
      url: 'wss://h/x',
      events: [
        { time: at(250), kind: 'in', binary: true, data: 'aGk=' },
        { time: at(300), kind: 'in', name: 'update', data: 'tick' },
      ],
    });
    expect(text).toContain('\n  "events": [\n    {\n      "time"');
  });

  test('filter on data or name, ignoring case', () => {
    expect(filterEvents(events, 'UPDATE').map((e) => e.data)).toEqual(['tick']);
    expect(filterEvents(events, 'ping').map((e) => e.kind)).toEqual(['out']);
    expect(filterEvents(events, '')).toHaveLength(events.length);
  });
});
