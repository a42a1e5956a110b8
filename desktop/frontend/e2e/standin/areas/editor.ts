// The request editor's, auth editors' and protocol editors' methods: cURL parsing, JSON
// formatting, files, snippets, OAuth 2.0 tokens, the GraphQL schema (a real introspection result)
// and gRPC services.

import { buildSchema, introspectionFromSchema } from 'graphql';
import type { KV, Request } from '../../../src/core/types';
import type { Handler, StandIn } from '../index';

const schema = buildSchema(`
  """A person who uses the service."""
  type User { id: ID!, name: String!, email: String, posts(first: Int = 10): [Post!]! }
  type Post { id: ID!, title: String!, body: String, author: User! }
  type Query { users(first: Int): [User!]!, user(id: ID!): User, posts: [Post!]! }
  input NewUser { name: String!, email: String }
  type Mutation { createUser(input: NewUser!): User! }
`);
export const INTROSPECTION = JSON.stringify({ data: introspectionFromSchema(schema) });

/** Words of a command line: single and double quotes, backslash escapes outside single quotes. */
function words(text: string): string[] {
  const out: string[] = [];
  let word = '';
  let quote: string | null = null;
  let has = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quote) {
      if (c === quote) quote = null;
      else if (c === '\\' && quote === '"' && i + 1 < text.length) word += text[++i];
      else word += c;
    } else if (c === "'" || c === '"') {
      quote = c;
      has = true;
    } else if (c === '\\' && text[i + 1] === '\n') i++;
    else if (c === '\\' && i + 1 < text.length) {
      word += text[++i];
      has = true;
    } else if (/\s/.test(c)) {
      if (has || word) out.push(word);
      word = '';
      has = false;
    } else {
      word += c;
      has = true;
    }
  }
  if (quote) throw 'незакрытая кавычка';
  if (has || word) out.push(word);
  return out;
}

export function parseCurl(text: string): Request {
  const list = words(text.trim());
  if (list[0] !== 'curl' && list[0] !== 'curl.exe') throw 'команда должна начинаться с curl';
  let method = '';
  let url = '';
  const headers: KV[] = [];
  let data: string | undefined;
  let auth: Request['auth'];
  for (let i = 1; i < list.length; i++) {
    const w = list[i];
    if (w === '-X' || w === '--request') method = list[++i] ?? '';
    else if (w === '-H' || w === '--header') {
      const h = list[++i] ?? '';
      const at = h.indexOf(':');
      headers.push({ name: h.slice(0, at).trim(), value: h.slice(at + 1).trim() });
    } else if (w === '-d' || w === '--data' || w === '--data-raw') data = list[++i] ?? '';
    else if (w === '-u' || w === '--user') {
      const [username, password = ''] = (list[++i] ?? '').split(':');
      auth = { type: 'basic', basic: { username, password } };
    } else if (!w.startsWith('-')) url = w;
  }
  const q = url.indexOf('?');
  const params: KV[] =
    q < 0
      ? []
      : url
          .slice(q + 1)
          .split('&')
          .filter(Boolean)
          .map((p) => ({ name: p.split('=')[0], value: p.split('=').slice(1).join('=') }));
  const json = headers.some((h) => h.name.toLowerCase() === 'content-type' && h.value.includes('json'));
  const request: Request = {
    relPath: '',
    name: '',
    type: 'http',
    method: (method || (data !== undefined ? 'POST' : 'GET')).toUpperCase(),
    url: q < 0 ? url : url.slice(0, q),
    params,
    headers,
  };
  if (data !== undefined) request.body = json ? { type: 'json', json: data } : { type: 'text', text: data };
  if (auth) request.auth = auth;
  return request;
}

const langs = [
  ['curl', 'cURL', 'shell'],
  ['httpie', 'HTTPie', 'shell'],
  ['powershell', 'PowerShell', 'powershell'],
  ['fetch', 'JavaScript (fetch)', 'javascript'],
  ['axios', 'JavaScript (axios)', 'javascript'],
  ['python', 'Python (requests)', 'python'],
  ['go', 'Go (net/http)', 'go'],
  ['csharp', 'C# (HttpClient)', 'csharp'],
  ['java', 'Java (HttpClient)', 'java'],
  ['php', 'PHP (cURL)', 'php'],
].map(([id, label, syntax]) => ({ id, label, syntax }));

interface Token {
  has: boolean;
  valid: boolean;
  expiresAt: string;
  scope: string;
  preview: string;
  refreshable: boolean;
}

export default function editor(s: StandIn): Record<string, Handler> {
  const tokens = new Map<string, Token>();
  const key = (settings: Record<string, unknown>, env: string, path: string) =>
    JSON.stringify([settings.grantType, settings.accessTokenUrl, settings.clientId, settings.scope, settings.audience, settings.username, env, path]);
  const none: Token = { has: false, valid: false, expiresAt: '0001-01-01T00:00:00Z', scope: '', preview: '', refreshable: false };
  return {
    ParseCurl: (text: string) => parseCurl(text),
    FormatJSON: (text: string) => {
      try {
        return JSON.stringify(JSON.parse(text), null, 2);
      } catch {
        throw 'Тело не является корректным JSON';
      }
    },
    PickBodyFile: () => 'files/upload.bin',
    CollectionRelPath: (path: string) => {
      const root = s.state.open?.path;
      return root && path.startsWith(`${root}/`) ? path.slice(root.length + 1) : path;
    },
    CodegenLangs: () => langs,
    Snippet: (request: Request, env: string, lang: string) => {
      s.ws();
      const url = (request.url ?? '').replace('{{baseUrl}}', 'https://jsonplaceholder.typicode.com');
      if (lang === 'fetch') return `await fetch("${url}", {\n  method: "${request.method ?? 'GET'}",\n});\n// env: ${env || 'none'}`;
      if (lang === 'python') return `import requests\n\nresponse = requests.request("${request.method ?? 'GET'}", "${url}")\nprint(response.text)`;
      return `curl -X ${request.method ?? 'GET'} '${url}'`;
    },
    OAuth2Status: (settings: Record<string, unknown>, env: string, path: string) => {
      s.ws();
      return tokens.get(key(settings, env, path)) ?? none;
    },
    OAuth2GetToken: (settings: Record<string, unknown>, env: string, path: string) => {
      s.ws();
      if (!settings.accessTokenUrl) throw 'OAuth2: не указан адрес токена';
      const token: Token = {
        has: true,
        valid: true,
        expiresAt: '2031-05-04T10:20:30Z',
        scope: String(settings.scope ?? ''),
        preview: 'eyJhbGci…Xk2pQw',
        refreshable: true,
      };
      tokens.set(key(settings, env, path), token);
      return token;
    },
    OAuth2ClearToken: (settings: Record<string, unknown>, env: string, path: string) => {
      s.ws();
      tokens.delete(key(settings, env, path));
    },
    GraphQLSchema: () => {
      s.ws();
      return INTROSPECTION;
    },
    GrpcDescribe: (request: Request) => {
      s.ws();
      if (!request.url) throw 'gRPC: укажите адрес';
      return [
        {
          name: 'helloworld.Greeter',
          methods: [
            { name: 'SayHello', fullName: 'helloworld.Greeter/SayHello', input: 'helloworld.HelloRequest', output: 'helloworld.HelloReply', template: '{\n  "name": ""\n}' },
            { name: 'Chat', fullName: 'helloworld.Greeter/Chat', clientStreaming: true, serverStreaming: true, input: 'helloworld.ChatMessage', output: 'helloworld.ChatMessage', template: '{\n  "text": ""\n}' },
            { name: 'Watch', fullName: 'helloworld.Greeter/Watch', serverStreaming: true, input: 'helloworld.WatchRequest', output: 'helloworld.Event', template: '{}' },
          ],
        },
      ];
    },
    PickProtoFiles: () => ['protos/greeter.proto'],
    SaveTextFile: (name: string) => `/home/user/Downloads/${name}`,
  };
}
