// The authorization record as the editor changes it: the schemes, their default blocks, and the
// number rule of the JWT lifetime.

import type { Auth } from '../core/types';
import { k } from '../i18n';

export const schemes: readonly { id: string; label: string }[] = [
  { id: 'inherit', label: k('Наследовать от родителя') },
  { id: 'none', label: k('Без авторизации') },
  { id: 'bearer', label: k('Bearer-токен') },
  { id: 'basic', label: k('Basic (логин и пароль)') },
  { id: 'apikey', label: k('API-ключ') },
  { id: 'jwt', label: k('JWT (подпись токена)') },
  { id: 'oauth2', label: 'OAuth 2.0' },
  { id: 'oauth1', label: 'OAuth 1.0' },
  { id: 'digest', label: 'Digest' },
  { id: 'awsv4', label: 'AWS Signature V4' },
  { id: 'ntlm', label: 'NTLM' },
];

export type Block = Record<string, unknown>;

export const OAUTH2_DEFAULT: Block = {
  grantType: 'client_credentials',
  accessTokenUrl: '',
  authUrl: '',
  clientId: '',
  clientSecret: '',
  scope: '',
  audience: '',
  username: '',
  password: '',
  redirectUri: '',
  pkce: true,
  clientAuth: 'header',
  tokenPrefix: '',
};

export const defaultBlocks: Record<string, () => Block> = {
  oauth2: () => ({ ...OAUTH2_DEFAULT }),
  jwt: () => ({ algorithm: 'HS256', secret: '', payload: JSON.stringify({ sub: 'user-1' }, null, 2), expiresIn: 3600 }),
  digest: () => ({ username: '', password: '' }),
  awsv4: () => ({ accessKey: '', secretKey: '', sessionToken: '', region: '', service: '' }),
  ntlm: () => ({ username: '', password: '', domain: '', workstation: '' }),
  oauth1: () => ({
    consumerKey: '',
    consumerSecret: '',
    token: '',
    tokenSecret: '',
    signatureMethod: 'HMAC-SHA1',
    realm: '',
    addTo: '',
  }),
};

/** The type shown: an absent value is inherit where inheriting is allowed, else none. */
export function shownType(auth: Auth | undefined, inherit: boolean): string {
  const type = auth?.type || (inherit ? 'inherit' : 'none');
  return !inherit && type === 'inherit' ? 'none' : type;
}

/** Choosing a scheme: its default block when it has none; every other block stays. */
export function chooseScheme(auth: Auth | undefined, type: string): Auth {
  const next: Auth = { ...(auth ?? {}), type };
  const make = defaultBlocks[type];
  if (make && !next[type]) next[type] = make();
  return next;
}

export function blockOf(auth: Auth | undefined, scheme: string): Block {
  const block = auth?.[scheme];
  return block && typeof block === 'object' ? (block as Block) : {};
}

/** One edit of a scheme's block: the given fields replace the block's. */
export function editBlock(auth: Auth | undefined, scheme: string, fields: Block): Auth {
  return { ...(auth ?? { type: scheme }), type: auth?.type || scheme, [scheme]: { ...blockOf(auth, scheme), ...fields } };
}

/** The JWT lifetime typed: whole seconds, never below 0, 0 for anything that is no number. */
export function jwtLifetime(text: string): number {
  const n = Number(text);
  if (!Number.isFinite(n) || text.trim() === '') return 0;
  return Math.max(0, Math.trunc(n));
}

export const jwtAlgorithms: readonly { group: string; items: readonly string[] }[] = [
  { group: 'HMAC', items: ['HS256', 'HS384', 'HS512'] },
  { group: 'RSA', items: ['RS256', 'RS384', 'RS512'] },
  { group: 'RSA-PSS', items: ['PS256', 'PS384', 'PS512'] },
  { group: 'ECDSA', items: ['ES256', 'ES384', 'ES512'] },
];

export const oauth1Methods = ['HMAC-SHA1', 'HMAC-SHA256', 'RSA-SHA1', 'PLAINTEXT'] as const;

/** The OAuth 2.0 block as shown: the defaults overlaid with what is stored. */
export function oauth2View(auth: Auth | undefined): Block {
  return { ...OAUTH2_DEFAULT, ...blockOf(auth, 'oauth2') };
}

/** The fields whose change asks for the token's status again. */
export function oauth2StatusKey(block: Block, env: string, path: string): string {
  return JSON.stringify([block.grantType, block.accessTokenUrl, block.clientId, block.scope, block.audience, block.username, env, path]);
}

export interface TokenInfo {
  has: boolean;
  valid: boolean;
  expiresAt: string;
  scope: string;
  preview: string;
  refreshable: boolean;
}

/** The zero time (year 0001) and an empty text both mean no expiry. */
export function expiryOf(expiresAt: string | undefined): Date | null {
  if (!expiresAt || expiresAt.startsWith('0001-')) return null;
  const date = new Date(expiresAt);
  return Number.isNaN(date.getTime()) ? null : date;
}
