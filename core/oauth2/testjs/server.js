// An independent OAuth 2.0 authorization server for the oauth2 tests: the
// @node-oauth/oauth2-server library behind Node's HTTP server, with an in-memory
// model. It listens on 127.0.0.1 on a free port and prints {"port": N} as its first line.
//
//   POST /token      client credentials, password, refresh token, authorization code (PKCE)
//   GET  /authorize  signs in the user "alice" at once and redirects with a code
//   GET  /stats      {"token": <token requests so far>}
'use strict';

const http = require('http');
const OAuth2Server = require('@node-oauth/oauth2-server');
const { Request, Response } = OAuth2Server;

const clients = [
  { id: 'svc:reports bot', secret: 'se cret:1', grants: ['client_credentials'] },
  { id: 'pw-client', secret: 'pw-secret', grants: ['password', 'refresh_token'] },
  { id: 'code-client', secret: 'code-secret', grants: ['authorization_code', 'refresh_token'] },
  { id: 'public-client', grants: ['authorization_code'] },
];
const users = { alice: { id: 'alice', password: 'wonder land' } };
const tokens = new Map();
const refreshTokens = new Map();
const codes = new Map();
let tokenRequests = 0;

const model = {
  async getClient(id, secret) {
    const c = clients.find((c) => c.id === id);
    if (!c) return null;
    if (secret != null || c.secret != null) {
      if (secret !== c.secret) return null;
    }
    // Any loopback redirect is acceptable (validateRedirectUri); the list must not be empty.
    return { id: c.id, grants: c.grants, redirectUris: ['http://127.0.0.1/'] };
  },
  async validateRedirectUri(uri) {
    return /^http:\/\/(127\.0\.0\.1|localhost):\d+\//.test(uri);
  },
  async saveToken(token, client, user) {
    const saved = { ...token, client, user };
    tokens.set(token.accessToken, saved);
    if (token.refreshToken) refreshTokens.set(token.refreshToken, saved);
    return saved;
  },
  async getAccessToken(t) { return tokens.get(t) || null; },
  async getRefreshToken(t) { return refreshTokens.get(t) || null; },
  async revokeToken(t) { return refreshTokens.delete(t.refreshToken); },
  async getUser(name, password) {
    const u = users[name];
    return u && u.password === password ? { id: u.id } : null;
  },
  async getUserFromClient(client) { return { id: 'service:' + client.id }; },
  async saveAuthorizationCode(code, client, user) {
    const saved = { ...code, client, user };
    codes.set(code.authorizationCode, saved);
    return saved;
  },
  async getAuthorizationCode(c) { return codes.get(c) || null; },
  async revokeAuthorizationCode(c) { return codes.delete(c.authorizationCode); },
  async validateScope(user, client, scope) { return scope || ['basic']; },
};

const oauth = new OAuth2Server({ model, accessTokenLifetime: 3600, allowBearerTokensInQueryString: false });

function send(res, response) {
  res.writeHead(response.status || 200, response.headers);
  const body = response.body;
  res.end(typeof body === 'string' ? body : JSON.stringify(body || {}));
}

const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', async () => {
    const text = Buffer.concat(chunks).toString('utf8');
    const headers = { ...req.headers };
    const body = Object.fromEntries(new URLSearchParams(text));
    // RFC 6749 section 2.3.1: the Basic user and password are form-encoded, so an id or
    // secret may hold a colon. The library splits at the first colon and does not decode,
    // so the credentials are decoded here and handed on in the body.
    const basic = /^Basic\s+(.+)$/i.exec(headers.authorization || '');
    if (basic) {
      const pair = Buffer.from(basic[1], 'base64').toString('utf8');
      const colon = pair.indexOf(':');
      const dec = (s) => decodeURIComponent(s.replace(/\+/g, ' '));
      if (colon < 0 || body.client_id || body.client_secret) {
        res.writeHead(400, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify({ error: 'invalid_request', error_description: 'ambiguous client authentication' }));
        return;
      }
      body.client_id = dec(pair.slice(0, colon));
      body.client_secret = dec(pair.slice(colon + 1));
      delete headers.authorization;
    }
    const request = new Request({
      method: req.method,
      headers,
      query: Object.fromEntries(url.searchParams),
      body,
    });
    const response = new Response({});
    try {
      if (url.pathname === '/token') {
        tokenRequests++;
        await oauth.token(request, response);
      } else if (url.pathname === '/authorize') {
        await oauth.authorize(request, response, {
          authenticateHandler: { handle: () => ({ id: 'alice' }) },
        });
      } else if (url.pathname === '/stats') {
        response.status = 200;
        response.body = { token: tokenRequests };
      } else {
        response.status = 404;
        response.body = { error: 'not_found' };
      }
    } catch (e) {
      if (process.env.OAUTH2_PEER_DEBUG) console.error(e);
      // The library has already put the error answer into response.
      if (!response.status || response.status === 200) response.status = e.code || 500;
    }
    send(res, response);
  });
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(JSON.stringify({ port: server.address().port }) + '\n');
});
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
