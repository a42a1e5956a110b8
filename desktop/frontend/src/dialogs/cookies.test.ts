import { afterEach, expect, test } from 'vitest';
import { setLanguage } from '../i18n';
import { cookieGroups, expiryText, flagsText, isSession } from './cookies';
import type { Cookie } from './types';

afterEach(() => setLanguage('ru'));

test.each([
  [undefined, true],
  ['', true],
  ['0001-01-01T00:00:00Z', true],
  ['2099-01-02T03:04:05Z', false],
  ['2030-01-02T03:04:05.5+01:00', false],
])('an expiry of %j is a session cookie: %s', (expires, session) => {
  expect(isSession(expires)).toBe(session);
});

test('a session cookie says so; others show a local date and a 24-hour time', () => {
  expect(expiryText('0001-01-01T00:00:00Z')).toBe('до конца сессии');
  setLanguage('en');
  expect(expiryText(undefined)).toBe('until the session ends');
  expect(expiryText('2099-01-02T15:04:05Z')).toMatch(/^1\/[23]\/99, \d\d:04$/);
});

const cookie = (name: string, domain: string, flags: Partial<Cookie> = {}): Cookie => ({ name, value: 'v', domain, path: '/', hostOnly: true, ...flags });

test.each([
  [{}, ''],
  [{ secure: true, httpOnly: true }, 'Secure · HttpOnly'],
  [{ secure: true, hostOnly: false }, 'Secure · поддомены'],
])('flags of %j read %j', (flags, text) => {
  expect(flagsText(cookie('a', 'x.test', flags))).toBe(text);
});

test('the filter matches domain or name without regard to case; domains come sorted', () => {
  const jar = [cookie('sid', 'shop.test'), cookie('theme', 'api.shop.test'), cookie('SID', 'auth.test'), cookie('lang', 'shop.test')];
  const view = (filter: string) => cookieGroups(jar, filter).map((g) => `${g.domain}: ${g.cookies.map((c) => c.name).join(' ')}`);
  expect(view('')).toEqual(['api.shop.test: theme', 'auth.test: SID', 'shop.test: sid lang']);
  expect(view('sid')).toEqual(['auth.test: SID', 'shop.test: sid']);
  expect(view('API.')).toEqual(['api.shop.test: theme']);
  expect(view('nothing')).toEqual([]);
});
