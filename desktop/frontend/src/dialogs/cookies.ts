// What the cookies dialog shows of the jar: the filter, the domains in order, one line a cookie.

import { locale, t } from '../i18n';
import type { Cookie } from './types';

/** True for a cookie without an expiry: none given, or the zero time of year 1. */
export function isSession(expires: string | undefined): boolean {
  if (!expires) return true;
  const time = Date.parse(expires);
  return Number.isNaN(time) || new Date(time).getUTCFullYear() <= 1;
}

export function expiryText(expires: string | undefined): string {
  if (isSession(expires)) return t('до конца сессии');
  return new Date(Date.parse(expires!)).toLocaleString(locale(), { dateStyle: 'short', timeStyle: 'short', hourCycle: 'h23' });
}

export function flagsText(c: Cookie): string {
  const flags: string[] = [];
  if (c.secure) flags.push('Secure');
  if (c.httpOnly) flags.push('HttpOnly');
  if (!c.hostOnly) flags.push(t('поддомены'));
  return flags.join(' · ');
}

/** The cookies whose domain or name holds the text, case-insensitively, grouped by domain in sorted order. */
export function cookieGroups(list: readonly Cookie[], filter: string): { domain: string; cookies: Cookie[] }[] {
  const needle = filter.trim().toLowerCase();
  const byDomain = new Map<string, Cookie[]>();
  for (const c of list) {
    if (needle && !c.domain.toLowerCase().includes(needle) && !c.name.toLowerCase().includes(needle)) continue;
    const group = byDomain.get(c.domain) ?? [];
    group.push(c);
    byDomain.set(c.domain, group);
  }
  return [...byDomain.keys()].sort().map((domain) => ({ domain, cookies: byDomain.get(domain)! }));
}

/** A cookie's identity in the jar. */
export function sameCookie(a: Cookie, b: Cookie): boolean {
  return a.name === b.name && a.domain === b.domain && a.path === b.path;
}
