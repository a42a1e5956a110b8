// The request editor's tables and the edits it makes to a draft, as pure functions.

import { buildAddress, parseAddress, pathVariablesOf } from '../core/request';
import type { KV, Request } from '../core/types';
import { k } from '../i18n';

export interface RequestType {
  id: string;
  label: string;
  short: string;
  placeholder: string;
}

export const requestTypes: readonly RequestType[] = [
  { id: 'http', label: 'HTTP', short: 'HTTP', placeholder: 'https://api.example.com/v1/users  ·  {{baseUrl}}/users' },
  { id: 'graphql', label: 'GraphQL', short: 'GQL', placeholder: '{{baseUrl}}/graphql' },
  { id: 'websocket', label: 'WebSocket', short: 'WS', placeholder: 'wss://echo.example.com/socket' },
  { id: 'sse', label: 'SSE (Server-Sent Events)', short: 'SSE', placeholder: 'https://api.example.com/events/stream' },
  { id: 'grpc', label: 'gRPC', short: 'gRPC', placeholder: 'localhost:50051  ·  grpcs://host:443' },
];

export function typeOf(draft: Pick<Request, 'type'>): string {
  return requestTypes.some((x) => x.id === draft.type) ? draft.type! : 'http';
}

export type SectionId =
  | 'params'
  | 'headers'
  | 'body'
  | 'auth'
  | 'scripts'
  | 'docs'
  | 'query'
  | 'variables'
  | 'messages'
  | 'message'
  | 'metadata'
  | 'proto';

export const sectionsByType: Record<string, readonly SectionId[]> = {
  http: ['params', 'headers', 'body', 'auth', 'scripts', 'docs'],
  graphql: ['query', 'variables', 'headers', 'auth', 'scripts', 'docs'],
  websocket: ['messages', 'params', 'headers', 'auth', 'docs'],
  sse: ['params', 'headers', 'auth', 'docs'],
  grpc: ['message', 'metadata', 'auth', 'proto', 'scripts', 'docs'],
};

export const sectionLabels: Record<SectionId, string> = {
  params: k('Параметры'),
  headers: k('Заголовки'),
  body: k('Тело'),
  auth: k('Авторизация'),
  scripts: k('Скрипты'),
  docs: k('Описание'),
  query: k('Запрос'),
  variables: k('Переменные'),
  messages: k('Сообщения'),
  message: k('Сообщение'),
  metadata: k('Метаданные'),
  proto: 'Proto',
};

/** The tab's section when the type has it, else the type's first. */
export function sectionOf(draft: Pick<Request, 'type'>, section: string | undefined): SectionId {
  const list = sectionsByType[typeOf(draft)];
  return list.includes(section as SectionId) ? (section as SectionId) : list[0];
}

export const bodyTypes: readonly { id: string; label: string }[] = [
  { id: 'none', label: k('Нет тела') },
  { id: 'json', label: 'JSON' },
  { id: 'text', label: k('Текст') },
  { id: 'xml', label: 'XML' },
  { id: 'form', label: k('Форма (urlencoded)') },
  { id: 'multipart', label: 'Multipart (form-data)' },
  { id: 'binary', label: k('Файл (binary)') },
];

export const standardMethods = ['GET', 'POST', 'PUT', 'PATCH', 'DELETE', 'HEAD', 'OPTIONS'] as const;

export const headerNames = [
  'Accept',
  'Accept-Encoding',
  'Accept-Language',
  'Authorization',
  'Cache-Control',
  'Content-Type',
  'Cookie',
  'If-Match',
  'If-None-Match',
  'Origin',
  'Referer',
  'User-Agent',
  'X-Api-Key',
  'X-Correlation-Id',
  'X-Request-Id',
  'X-Forwarded-For',
] as const;

export const mediaTypes = [
  'application/json',
  'application/xml',
  'application/x-www-form-urlencoded',
  'multipart/form-data',
  'text/plain',
  'text/html',
  '*/*',
] as const;

/** Content-Type and every name ending in Accept get media types offered. */
export function offersMediaTypes(name: string): boolean {
  const lower = name.trim().toLowerCase();
  return lower === 'content-type' || lower.endsWith('accept');
}

export interface Snippet {
  label: string;
  code: string;
  pre: boolean;
}

export const scriptSnippets: readonly Snippet[] = [
  { label: k('Статус 200'), code: 'pm.test("status is 200", () => pm.response.to.have.status(200));', pre: false },
  {
    label: k('Время ответа < 500 мс'),
    code: 'pm.test("response is fast", () => pm.expect(pm.response.responseTime).to.be.below(500));',
    pre: false,
  },
  {
    label: k('Поле в JSON-ответе'),
    code: 'pm.test("has id", () => {\n  const json = pm.response.json();\n  pm.expect(json).to.have.property("id");\n});',
    pre: false,
  },
  { label: k('Заголовок в ответе'), code: 'pm.test("has Content-Type", () => pm.response.to.have.header("Content-Type"));', pre: false },
  { label: k('Сохранить токен в окружение'), code: 'pm.environment.set("token", pm.response.json().token);', pre: false },
  { label: k('Прочитать переменную окружения'), code: 'pm.environment.get("baseUrl");', pre: true },
  { label: k('Задать переменную'), code: 'pm.variables.set("timestamp", Date.now());', pre: true },
  {
    label: k('Добавить заголовок'),
    code: 'pm.request.headers.upsert({ key: "X-Request-Id", value: pm.variables.replaceIn("{{$guid}}") });',
    pre: true,
  },
  { label: k('Вывести в консоль'), code: 'console.log(pm.variables.get("baseUrl"));', pre: true },
];

/** A snippet added to a script: the code alone when it is empty, else after its last line. */
export function appendSnippet(script: string, code: string): string {
  if (script === '') return `${code}\n`;
  return `${script.replace(/[\r\n]+$/, '')}\n${code}\n`;
}

export const docsModes: readonly { id: 'edit' | 'split' | 'preview'; label: string }[] = [
  { id: 'edit', label: k('Только редактор') },
  { id: 'split', label: k('Редактор и просмотр') },
  { id: 'preview', label: k('Только просмотр') },
];

export function docsModeOf(mode: string | undefined, docs: string | undefined): 'edit' | 'split' | 'preview' {
  if (mode === 'edit' || mode === 'split' || mode === 'preview') return mode;
  return (docs ?? '').trim() === '' ? 'edit' : 'preview';
}

/**
 * The address as typed: the query becomes the parameters (disabled ones kept after them), and
 * the path variables follow the address with their earlier values; entries no longer in the
 * address stay behind them, so that a value survives a temporary edit (they are not saved).
 */
export function withAddress(draft: Request, url: string): Request {
  if (draft.type === 'grpc') return { ...draft, url };
  const disabled = (draft.params ?? []).filter((p) => p.disabled);
  const earlier = draft.pathVars ?? [];
  const names = pathVariablesOf(url);
  const pathVars = [
    ...names.map((name) => earlier.find((v) => v.name === name) ?? { name, value: '' }),
    ...earlier.filter((v) => !names.includes(v.name)),
  ];
  return { ...draft, url, params: [...parseAddress(url).params, ...disabled], pathVars };
}

/** The parameters table edited: the address is written again from its base and the rows. */
export function withParams(draft: Request, params: KV[]): Request {
  return { ...draft, params, url: buildAddress(parseAddress(draft.url ?? '').base, params) };
}

export function withPathVar(draft: Request, name: string, value: string): Request {
  const list = draft.pathVars ?? [];
  const pathVars = list.some((v) => v.name === name) ? list.map((v) => (v.name === name ? { ...v, value } : v)) : [...list, { name, value }];
  return { ...draft, pathVars };
}

export const DEFAULT_GRAPHQL_QUERY = 'query {\n  \n}';

/** A type change: the method follows GraphQL and SSE; a missing block of the new type is made. */
export function withType(draft: Request, type: string): Request {
  const next: Request = { ...draft, type };
  if (type === 'graphql') next.method = 'POST';
  if (type === 'sse') next.method = 'GET';
  if (type === 'graphql' && !draft.graphql) next.graphql = { query: DEFAULT_GRAPHQL_QUERY, variables: '', operationName: '' };
  if (type === 'grpc' && !draft.grpc) next.grpc = { method: '', message: '{}', protoFiles: [], importPaths: [], tls: false, metadata: [] };
  if (type === 'websocket' && !draft.websocket) next.websocket = { messages: [] };
  return next;
}

/** A method typed by hand: upper-cased, only A–Z, digits, "_" and "-" kept. */
export function customMethod(text: string): string {
  return text.toUpperCase().replace(/[^A-Z0-9_-]/g, '');
}

/** Pasted text that is a cURL command line. */
export function isCurl(text: string): boolean {
  return /^curl(\.exe)? /.test(text);
}

/** Whether applying a cURL command would replace something the user set. */
export function curlNeedsConfirm(draft: Request): boolean {
  const headers = (draft.headers ?? []).some((h) => !h.disabled && h.name !== '');
  const body = !!draft.body && (draft.body.type ?? 'none') !== 'none';
  const auth = !!draft.auth && draft.auth.type !== 'inherit' && draft.auth.type !== 'none';
  return headers || body || auth;
}

/** A parsed cURL command over the draft: type, method, address with its parameters, headers, body, auth. */
export function applyCurl(draft: Request, parsed: Request): Request {
  const address = parseAddress(parsed.url ?? '');
  const url = buildAddress(address.base, [...address.params, ...(parsed.params ?? [])]);
  const next: Request = { ...draft, type: 'http', method: parsed.method || 'GET', headers: parsed.headers ?? [], body: parsed.body, auth: parsed.auth, params: [] };
  return withAddress(next, url);
}

/**
 * The short name of an address: placeholders read as "x" and stream schemes as http; the last
 * two path segments, or the host when the path is empty; empty when it is no absolute address.
 */
export function shortName(address: string): string {
  const text = address.trim().replace(/\{\{[^}]*\}\}/g, 'x').replace(/^(wss?|grpcs?):\/\//i, 'http://');
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return '';
  }
  if (!/^[a-z][a-z0-9+.-]*:$/i.test(url.protocol) || !url.host) return '';
  const segments = url.pathname.split('/').filter((s) => s !== '');
  if (segments.length === 0) return url.hostname;
  return segments
    .slice(-2)
    .map((s) => {
      try {
        return decodeURIComponent(s);
      } catch {
        return s;
      }
    })
    .join('/');
}

const named = (rows: KV[] | undefined) => (rows ?? []).filter((r) => !r.disabled && r.name !== '').length;

/** A section's badge: a count, a dot (true), or nothing (0 / false). */
export function sectionBadge(draft: Request, section: SectionId): number | boolean {
  switch (section) {
    case 'params':
      return named(draft.params) + pathVariablesOf(draft.url ?? '').length;
    case 'headers':
      return named(draft.headers);
    case 'metadata':
      return named(draft.grpc?.metadata) + named(draft.headers);
    case 'messages':
      return draft.websocket?.messages?.length ?? 0;
    case 'proto':
      return draft.grpc?.protoFiles?.length ?? 0;
    case 'body':
      return !!draft.body && (draft.body.type ?? 'none') !== 'none';
    case 'auth':
      return !!draft.auth && draft.auth.type !== 'inherit';
    case 'scripts':
      return (draft.scripts?.pre ?? '').trim() !== '' || (draft.scripts?.post ?? '').trim() !== '';
    case 'docs':
      return (draft.docs ?? '').trim() !== '';
    default:
      return false;
  }
}

export const DEFAULT_SPLIT = 42;

/** The pointer's place in the area as a percentage, within 15..80. */
export function clampSplit(percent: number): number {
  return Math.max(15, Math.min(80, percent));
}

/** Where a dragged tab lands: before or after the tab under the pointer, by its half. */
export function dropIndex(from: number, over: number, after: boolean): number {
  const position = over + (after ? 1 : 0);
  return position > from ? position - 1 : position;
}
