// The network settings as the program settings edit them, and what the certificate check shows.

import { k } from '../i18n';

export interface ClientCertSetting {
  host: string;
  certFile?: string;
  keyFile?: string;
  pfxFile?: string;
  /** Typed only, never shown; sent once and kept by the program in the secret store. */
  passphrase?: string;
  hasPassphrase?: boolean;
  /** The entry was switched to PFX and waits for its file (the dialog's own mark, never sent). */
  pfx?: boolean;
}

export interface NetSettings {
  proxyMode: string;
  proxyUrl: string;
  proxyBypass: string;
  caCerts: string[];
  clientCerts: ClientCertSetting[];
  disableCookies: boolean;
  allowExternalFiles: boolean;
}

export interface CertInfo {
  subject: string;
  issuer: string;
  notBefore?: string;
  notAfter: string;
  sha256: string;
  isCA: boolean;
  selfSigned: boolean;
  pem: string;
}

export interface ServerCerts {
  chain: CertInfo[] | null;
  trusted: boolean;
  verifyError: string;
}

export const netDefaults: NetSettings = {
  proxyMode: 'system',
  proxyUrl: '',
  proxyBypass: '',
  caCerts: [],
  clientCerts: [],
  disableCookies: false,
  allowExternalFiles: false,
};

/** The program's answer over the defaults (absent or null members keep the default). */
export function withDefaults(answer: Partial<NetSettings> | null | undefined): NetSettings {
  const out: NetSettings = { ...netDefaults, caCerts: [], clientCerts: [] };
  for (const [key, value] of Object.entries(answer ?? {})) if (value !== null && value !== undefined) (out as unknown as Record<string, unknown>)[key] = value;
  return out;
}

/** What is saved and tested: CA paths trimmed and blank ones gone, PFX paths trimmed, entries without a host gone. */
export function normalizeNet(net: NetSettings): NetSettings {
  return {
    ...net,
    caCerts: (net.caCerts ?? []).map((path) => path.trim()).filter((path) => path !== ''),
    clientCerts: (net.clientCerts ?? [])
      .filter((c) => c.host.trim() !== '')
      .map(({ pfx: _mark, ...c }) => ({ ...c, pfxFile: (c.pfxFile ?? '').trim() })),
  };
}

/** The settings without the dialog's own marks, for telling edits apart. */
export function netText(net: NetSettings): string {
  return JSON.stringify({ ...net, clientCerts: net.clientCerts.map(({ pfx: _mark, ...c }) => c) });
}

/** The common name of a subject: the text after "CN=" up to the next comma. */
export function commonName(subject: string): string {
  const at = subject.indexOf('CN=');
  if (at < 0) return '';
  const rest = subject.slice(at + 3);
  const comma = rest.indexOf(',');
  return (comma < 0 ? rest : rest.slice(0, comma)).trim();
}

export function certRole(index: number, cert: CertInfo): string {
  if (index === 0) return k('Сервер');
  return cert.selfSigned ? k('Корневой CA') : k('Промежуточный CA');
}

/** While the chain is not trusted, a CA or a lone certificate can be trusted. */
export function canTrust(answer: ServerCerts, cert: CertInfo): boolean {
  const chain = answer.chain ?? [];
  return !answer.trusted && (cert.isCA || chain.length === 1);
}

/** An untrusted chain of several certificates none of which is a CA: nothing here can be trusted safely. */
export function missingCA(answer: ServerCerts): boolean {
  const chain = answer.chain ?? [];
  return !answer.trusted && chain.length > 1 && !chain.some((c) => c.isCA);
}

export function isPfx(entry: ClientCertSetting): boolean {
  return !!entry.pfx || !!entry.pfxFile;
}

export function switchKind(entry: ClientCertSetting, pfx: boolean): ClientCertSetting {
  return pfx ? { ...entry, certFile: '', keyFile: '', pfx: true } : { ...entry, pfxFile: '', pfx: false };
}

/** The time-out as typed: a whole number of seconds, at least 1. */
export function timeoutOf(text: string): number {
  const n = Number.parseInt(text.trim(), 10);
  return Number.isFinite(n) && n >= 1 ? n : 1;
}
