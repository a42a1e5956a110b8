// Sending with the records a response viewer meets, the history log and the network log.
//
// A request whose address holds "/fixture/<name>" is answered with that fixture (after the usual
// send delay, and still cancellable); any other send answers as the collections module does. Every
// answered send adds a history entry with the request and a traced exchange pushed as `net:trace`.

import type { TraceEntry } from '../../../src/console/store';
import type { Execution, Request } from '../../../src/core/types';
import type { HistoryEntry } from '../../../src/history/days';
import type { Handler, StandIn } from '../index';
import { copy } from '../model';

const json = (value: unknown) => JSON.stringify(value);
const hdr = (name: string, value: string) => ({ name, value });

function png(): string {
  const canvas = document.createElement('canvas');
  canvas.width = 64;
  canvas.height = 40;
  const g = canvas.getContext('2d')!;
  const fill = g.createLinearGradient(0, 0, 64, 40);
  fill.addColorStop(0, '#6d72f6');
  fill.addColorStop(1, '#22c55e');
  g.fillStyle = fill;
  g.fillRect(0, 0, 64, 40);
  g.fillStyle = '#fff';
  g.beginPath();
  g.arc(32, 20, 10, 0, Math.PI * 2);
  g.fill();
  return canvas.toDataURL('image/png').slice('data:image/png;base64,'.length);
}

/** A zip archive's first bytes and a little more: 37 bytes, so the hex view's last row is short. */
const ZIP = btoa('PK\u0003\u0004\u0014\u0000\u0000\u0000\u0008\u0000hello.txt = Hello, zip!\u0000\u00ff');

/** Exactly `size` bytes of JSON text: a string member padded to the length. */
function sizedJSON(size: number): string {
  const head = '{"pad":"';
  const tail = '"}';
  return head + 'x'.repeat(size - head.length - tail.length) + tail;
}

/** About `bytes` of JSON: an array of user records. */
export function bigJSON(bytes: number): string {
  const parts: string[] = [];
  let length = 2;
  for (let i = 0; length < bytes; i++) {
    const item = json({
      id: i,
      name: `User ${i}`,
      email: `user${i}@example.com`,
      active: i % 3 !== 0,
      score: i * 1.25,
      tags: ['alpha', 'beta', `t${i % 7}`],
      address: { city: 'Bishkek', street: `Chui ${i}`, zip: null },
    });
    parts.push(item);
    length += item.length + 1;
  }
  return `[${parts.join(',')}]`;
}

const ok = (body: string, contentType: string, extra: Partial<Execution> = {}): Execution => ({
  status: 200,
  statusText: 'OK',
  proto: 'HTTP/1.1',
  headers: [hdr('Content-Type', contentType), hdr('Content-Length', String(body.length)), hdr('Date', 'Mon, 04 May 2026 10:00:00 GMT')],
  body,
  bodyEncoding: 'utf8',
  contentType,
  size: body.length,
  truncated: false,
  timings: { dns: 3.2, connect: 11.5, tls: 24.1, ttfb: 81.7, total: 96.4 },
  sentHeaders: [hdr('Accept', '*/*'), hdr('User-Agent', 'Corvane/0.12.0')],
  cookies: null,
  ...extra,
});

const users = [
  { id: 1, name: 'Leanne Graham', 'first-name': 'Leanne', email: 'leanne@example.com', active: true, score: 9.5, manager: null, tags: ['admin', 'ops'] },
  { id: 2, name: 'Ervin Howell', 'first-name': 'Ervin', email: 'ervin@example.com', active: false, score: 7, manager: 1, tags: [] },
];

export const fixtures: Record<string, () => Execution> = {
  users: () =>
    ok(json(users), 'application/json; charset=utf-8', {
      headers: [
        hdr('Content-Type', 'application/json; charset=utf-8'),
        hdr('Content-Length', '312'),
        hdr('Date', 'Mon, 04 May 2026 10:00:00 GMT'),
        hdr('X-Request-Id', 'b7c2-11'),
        hdr('Set-Cookie', 'session=abc; Path=/; HttpOnly'),
        hdr('Cache-Control', 'no-store'),
      ],
      cookies: [
        { name: 'session', value: 'abc', domain: 'api.example.com', path: '/', expires: '0001-01-01T00:00:00Z', maxAge: 0, httpOnly: true, secure: true },
        { name: 'theme', value: 'dark', domain: 'api.example.com', path: '/', expires: '2027-01-31T08:00:00Z', maxAge: 3600, httpOnly: false, secure: false },
      ],
      script: {
        tests: [
          { name: 'status is 200', passed: true },
          { name: 'body is an array', passed: true },
          { name: 'first user is active', passed: false, error: 'expected false to be true' },
          { name: 'pagination (later)', passed: true, skip: true },
        ],
        logs: [
          { level: 'log', text: 'users: 2' },
          { level: 'info', text: 'page 1 of 1' },
          { level: 'warn', text: 'slow answer' },
          { level: 'error', text: 'bad record\nat index 1' },
          { level: 'debug', text: 'raw length 312' },
        ],
        errors: [],
      },
      contract: { operation: 'GET /users', problems: [] },
    }),
  'no-content': () => ({ ...ok('', ''), status: 204, statusText: 'No Content', headers: [hdr('Date', 'Mon, 04 May 2026 10:00:00 GMT')], size: 0 }),
  array250: () => ok(json(Array.from({ length: 250 }, (_, i) => ({ id: i }))), 'application/json'),
  members: () => ok(json({ small: Array.from({ length: 50 }, (_, i) => i), large: Array.from({ length: 60 }, (_, i) => i), name: 'x' }), 'application/json'),
  png: () => {
    const body = png();
    return { ...ok(body, 'image/png'), bodyEncoding: 'base64', size: Math.floor((body.replace(/=+$/, '').length * 3) / 4) };
  },
  zip: () => ({ ...ok(ZIP, 'application/zip'), bodyEncoding: 'base64', size: 37 }),
  html: () =>
    ok(
      '<!doctype html><h1 id="t">Hello from the server</h1><form action="https://example.com"><button>Go</button></form>' +
        '<script>window.top.__previewRan = true; try { window.top.main.Quit(); } catch (e) {} try { parent.App.Quit(); } catch (e) {} document.title = "ran";</script>',
      'text/html; charset=utf-8',
    ),
  failed: () => ({
    method: 'GET',
    url: 'https://down.example.com/users',
    error: 'dial tcp: connection refused',
    errorDetail: 'dial tcp 10.0.0.7:443: connect: connection refused (after 3 attempts)',
    script: { tests: [], logs: [{ level: 'log', text: 'before send' }], errors: [] },
  }),
  cancelled: () => ({ error: 'context canceled', cancelled: true }),
  contract: () =>
    ok(json({ id: 'x' }), 'application/json', {
      status: 201,
      statusText: 'Created',
      contract: {
        operation: 'POST /users',
        problems: [
          { path: '$.id', message: 'expected integer, got string' },
          { path: '$.email', message: 'required property is missing' },
          { path: '$.nickname', message: 'property is not in the schema', warning: true },
        ],
      },
    }),
  'spec-error': () => ok('{}', 'application/json', { contract: { specError: 'openapi.yaml: line 3: mapping values are not allowed here' } }),
  unlisted: () => ok('{}', 'application/json', { contract: { operation: '', problems: [] } }),
  'script-errors': () =>
    ok('{"ok":true}', 'application/json', {
      script: { tests: [{ name: 'status is 200', passed: true }], logs: [{ level: 'log', text: 'checked' }], errors: ['ReferenceError: usr is not defined\n    at post-response:2'] },
    }),
  'not-json': () => ok('{"broken": ', 'application/json'),
  'reused': () => ok('{}', 'application/json', { timings: { dns: 0, connect: 0, tls: 0, ttfb: 40, total: 42 } }),
  'five-mib': () => ok(sizedJSON(5242880), 'application/json'),
  'five-mib-plus': () => ok(sizedJSON(5242881), 'application/json'),
  'server-error': () => ok('{"error":"boom"}', 'application/json', { status: 500, statusText: 'Internal Server Error' }),
  'report': () => ({ ...ok(btoa('%PDF-1.4\n%\u00e2\u00e3\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF'), 'application/pdf'), bodyEncoding: 'base64', size: 44 }),
  svg: () => ok('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><circle cx="20" cy="20" r="16" fill="#38bdf8"/></svg>', 'image/svg+xml'),
  big: () => ok(bigJSON(50_000_000), 'application/json'),
};

function seededHistory(): HistoryEntry[] {
  const now = Date.now();
  const day = 86400000;
  const at = (ms: number) => new Date(now - ms).toISOString();
  return [
    { id: 'h5', time: at(20 * 60000), relPath: 'users/list-users.yaml', name: 'List users', method: 'GET', url: 'https://jsonplaceholder.typicode.com/users', status: 200, durationMs: 182, hasRequest: true },
    { id: 'h4', time: at(2 * 3600000), relPath: 'users/create-user.yaml', name: 'Create user', method: 'POST', url: 'https://jsonplaceholder.typicode.com/users', status: 201, durationMs: 240.5, hasRequest: true },
    { id: 'h3', time: at(day + 3600000), relPath: 'users/get-user.yaml', name: 'Get user', method: 'GET', url: 'https://jsonplaceholder.typicode.com/users/999', status: 404, durationMs: 95 },
    { id: 'h2', time: at(day + 2 * 3600000), relPath: '', name: '', method: 'DELETE', url: 'http://localhost:8080/sessions/1', status: 0, durationMs: 3, error: 'connection refused' },
    { id: 'h1', time: at(9 * day), relPath: 'posts/posts-of-a-user.yaml', name: 'Posts of a user', method: 'GET', url: 'https://jsonplaceholder.typicode.com/posts?userId=1', status: 500, durationMs: 1320, hasRequest: true },
  ];
}

export default function response(s: StandIn): Record<string, Handler> {
  const base = s.handlers.Send;
  let history = seededHistory();
  const requests = new Map<string, Request>();
  for (const entry of history) {
    const stored = entry.relPath ? s.state.collections.values().next().value?.requests.get(entry.relPath) : undefined;
    if (entry.hasRequest && stored) requests.set(entry.id, { ...copy(stored), url: entry.url.replace('https://jsonplaceholder.typicode.com', '{{baseUrl}}') });
  }
  let log: TraceEntry[] = [];
  let traceSeq = 0;
  let historySeq = 0;

  return {
    Send: async (sendId: string, request: Request, env: string) => {
      const answer = (await base(sendId, request, env)) as Execution;
      const name = /\/fixture\/([\w-]+)/.exec(request.url ?? '')?.[1];
      const result: Execution = answer.cancelled || !name || !fixtures[name] ? answer : { method: request.method ?? 'GET', url: request.url, ...fixtures[name]() };
      if (result.cancelled) return result;
      const time = new Date().toISOString();
      const id = `s${++historySeq}`;
      history = [
        {
          id,
          time,
          relPath: request.relPath,
          name: request.name,
          method: request.method ?? 'GET',
          url: request.url ?? '',
          status: result.status ?? 0,
          durationMs: result.timings?.total ?? 0,
          error: result.error,
          hasRequest: true,
        },
        ...history,
      ].slice(0, 200);
      requests.set(id, copy(request));
      const trace: TraceEntry = {
        id: ++traceSeq,
        time,
        method: request.method ?? 'GET',
        url: request.url ?? '',
        status: result.status ?? 0,
        proto: 'HTTP/1.1',
        ms: result.timings?.total ?? 0,
        error: result.error,
        reqHeaders: [hdr('Accept', '*/*')],
        resHeaders: (result.headers ?? []).slice().sort((a, b) => a.name.localeCompare(b.name)),
        reqSize: -1,
        resSize: result.size ?? -1,
      };
      log = [...log, trace].slice(-500);
      s.emit('net:trace', trace);
      return result;
    },
    History: () => {
      s.ws();
      return history;
    },
    HistoryRequest: (id: string) => {
      s.ws();
      if (!history.some((e) => e.id === id)) throw 'запись истории не найдена';
      const request = requests.get(id);
      if (!request) throw 'для этой записи истории запрос не сохранён';
      return request;
    },
    ClearHistory: () => {
      s.ws();
      history = [];
      requests.clear();
    },
    NetLog: () => log,
    NetLogClear: () => {
      log = [];
    },
    SaveResponseBody: (name: string) => `/home/user/Downloads/${name}`,
  };
}
