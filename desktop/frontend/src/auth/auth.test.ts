import { expect, test } from 'vitest';
import type { Auth } from '../core/types';
import { chooseScheme, editBlock, expiryOf, jwtLifetime, oauth2View, shownType } from './auth';

test.each<[string, Record<string, unknown> | undefined]>([
  ['oauth2', { grantType: 'client_credentials', pkce: true, clientAuth: 'header', accessTokenUrl: '', clientId: '', clientSecret: '', scope: '' }],
  ['jwt', { algorithm: 'HS256', secret: '', payload: '{\n  "sub": "user-1"\n}', expiresIn: 3600 }],
  ['digest', { username: '', password: '' }],
  ['awsv4', { accessKey: '', secretKey: '', sessionToken: '', region: '', service: '' }],
  ['ntlm', { username: '', password: '', domain: '', workstation: '' }],
  ['oauth1', { signatureMethod: 'HMAC-SHA1', consumerKey: '', consumerSecret: '', token: '', tokenSecret: '' }],
  ['bearer', undefined],
  ['basic', undefined],
  ['apikey', undefined],
  ['none', undefined],
])('choosing %s on a request without a block', (type, block) => {
  const auth = chooseScheme(undefined, type);
  expect(auth.type).toBe(type);
  if (block) expect(auth[type]).toMatchObject(block);
  else expect(auth[type]).toBeUndefined();
});

test('switching schemes keeps the other blocks and their edits; a chosen scheme keeps its block', () => {
  let auth: Auth = chooseScheme(undefined, 'jwt');
  auth = editBlock(auth, 'jwt', { secret: '{{jwtSecret}}', expiresIn: 60 });
  auth = chooseScheme(auth, 'bearer');
  auth = editBlock(auth, 'bearer', { token: 't' });
  auth = chooseScheme(auth, 'jwt');
  expect(auth).toMatchObject({ type: 'jwt', jwt: { algorithm: 'HS256', secret: '{{jwtSecret}}', expiresIn: 60 }, bearer: { token: 't' } });
});

test.each([
  ['12.7', 12],
  ['-5', 0],
  ['0', 0],
  ['3600', 3600],
  ['', 0],
  ['abc', 0],
  ['1e3', 1000],
])('JWT lifetime %j stores %d', (typed, stored) => {
  expect(jwtLifetime(typed)).toBe(stored);
});

test.each<[Auth | undefined, boolean, string]>([
  [undefined, true, 'inherit'],
  [undefined, false, 'none'],
  [{ type: 'inherit' }, false, 'none'],
  [{ type: '' }, true, 'inherit'],
  [{ type: 'bearer' }, false, 'bearer'],
])('%j shown with inherit=%s as %s', (auth, inherit, shown) => {
  expect(shownType(auth, inherit)).toBe(shown);
});

test('the OAuth 2.0 form shows the defaults under what is stored', () => {
  expect(oauth2View({ type: 'oauth2', oauth2: { grantType: 'password', pkce: false } })).toMatchObject({ grantType: 'password', pkce: false, clientAuth: 'header' });
});

test.each([
  ['0001-01-01T00:00:00Z', null],
  ['', null],
  ['garbage', null],
  ['2031-05-04T10:20:30Z', Date.UTC(2031, 4, 4, 10, 20, 30)],
])('expiry %j', (text, time) => {
  expect(expiryOf(text)?.getTime() ?? null).toBe(time);
});
