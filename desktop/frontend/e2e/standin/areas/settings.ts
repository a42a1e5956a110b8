// Environments, current values, folder and collection settings, the house style's collection
// actions, and the program's own and network settings with server certificates. A test reshapes
// them through `window.__standinSettings`.

import type { CollectionInfo, Config, Environment, Settings } from '../../../src/core/types';
import type { Handler, StandIn } from '../index';
import * as model from '../model';

interface ClientCert {
  host: string;
  certFile?: string;
  keyFile?: string;
  pfxFile?: string;
  hasPassphrase?: boolean;
  passphrase?: string;
}

interface NetSettings {
  proxyMode: string;
  proxyUrl: string;
  proxyBypass: string;
  caCerts: string[];
  clientCerts: ClientCert[];
  disableCookies: boolean;
  allowExternalFiles: boolean;
}

interface Cert {
  subject: string;
  issuer: string;
  notBefore: string;
  notAfter: string;
  sha256: string;
  isCA: boolean;
  selfSigned: boolean;
  dnsNames: string[];
  pem: string;
}

interface FolderSettings {
  name: string;
  auth?: unknown;
  scripts?: { pre?: string; post?: string };
  variables?: { name: string; value: string }[];
}

export interface SettingsExtra {
  /** Current values by scope ("env:" and a file name, "collection", "globals"). */
  current: NonNullable<CollectionInfo['current']>;
  folders: Record<string, FolderSettings>;
  spec: string;
  formatted: string[];
  issues: { path: string; message: string }[];
  net: NetSettings;
  /** What PickCertFile answers per kind. */
  pick: Record<string, string>;
  /** Passphrases the program would keep in the secret store, by host. */
  passphrases: Record<string, string>;
  /** Hosts whose chain verifies (besides "trusted.test"). */
  trustedHosts: string[];
}

declare global {
  interface Window {
    __standinSettings?: SettingsExtra;
  }
}

const day = (d: string) => `${d}T12:00:00Z`;
const fingerprint = (seed: string) =>
  Array.from({ length: 32 }, (_, i) => ((seed.charCodeAt(i % seed.length) * 31 + i * 17) % 256).toString(16).padStart(2, '0').toUpperCase()).join(':');

function cert(subject: string, issuer: string, isCA: boolean): Cert {
  return {
    subject,
    issuer,
    notBefore: day('2024-01-01'),
    notAfter: day('2027-03-31'),
    sha256: fingerprint(subject),
    isCA,
    selfSigned: subject === issuer,
    dnsNames: [],
    pem: `-----BEGIN CERTIFICATE-----\n${btoa(subject)}\n-----END CERTIFICATE-----\n`,
  };
}

/** The chains of the test servers: trusted, self-signed alone, a chain without a CA, a corporate chain. */
function chainOf(host: string): Cert[] {
  switch (host) {
    case 'self.test':
      return [cert('CN=self.test,O=Lab', 'CN=self.test,O=Lab', false)];
    case 'noca.test':
      return [cert('CN=noca.test', 'CN=Shop Issuing 1', false), cert('CN=Shop Issuing 1', 'CN=Shop Root', false)];
    case 'corp.test':
      return [cert('CN=corp.test,OU=IT', 'CN=Corp Issuing CA,O=Corp', false), cert('CN=Corp Issuing CA,O=Corp', 'CN=Corp Root CA,O=Corp', true), cert('CN=Corp Root CA,O=Corp', 'CN=Corp Root CA,O=Corp', true)];
    default:
      return [cert(`CN=${host}`, 'CN=Public Issuing R3,O=Public Trust', false), cert('CN=Public Issuing R3,O=Public Trust', 'CN=Public Root X1', true)];
  }
}

export default function settings(s: StandIn): Record<string, Handler> {
  const { state } = s;
  const extra: SettingsExtra = {
    current: {},
    folders: {},
    spec: '',
    formatted: [],
    issues: [],
    net: { proxyMode: '', proxyUrl: '', proxyBypass: '', caCerts: [], clientCerts: [], disableCookies: false, allowExternalFiles: false },
    pick: {},
    passphrases: {},
    trustedHosts: [],
  };
  window.__standinSettings = extra;

  const info = (): CollectionInfo => model.info(s.ws(), state.lastEnv[s.ws().path] ?? '', model.copy(extra.current));

  function validate(net: NetSettings) {
    if (net.proxyMode === 'manual' && net.proxyUrl && !/^(https?|socks5h?):\/\/[^\s/]+/.test(net.proxyUrl)) throw `неверный адрес прокси: ${net.proxyUrl}`;
    for (const path of net.caCerts ?? []) if (path.includes('missing')) throw `CA-сертификат ${path}: файл не найден`;
    for (const c of net.clientCerts ?? []) {
      if (!c.host?.trim()) throw 'клиентский сертификат: укажите хост';
      if (!c.pfxFile && !(c.certFile && c.keyFile)) throw `клиентский сертификат ${c.host}: выберите PFX или пару сертификат + ключ`;
    }
  }

  const freeFile = (envs: Environment[], name: string) => {
    const base = model.slug(name);
    for (let n = 1; ; n++) {
      const file = `${base}${n > 1 ? `-${n}` : ''}.yaml`;
      if (!envs.some((e) => e.fileName === file)) return file;
    }
  };

  return {
    Info: () => info(),
    Reload: () => info(),
    SaveEnvironment: (env: Environment) => {
      const c = s.ws();
      const name = env.name.trim();
      if (!name) throw 'укажите название окружения';
      const saved: Environment = { ...model.copy(env), name, fileName: env.fileName || freeFile(c.environments, name) };
      const at = c.environments.findIndex((e) => e.fileName === saved.fileName);
      if (at >= 0) c.environments[at] = saved;
      else c.environments.push(saved);
      return info();
    },
    DeleteEnvironment: (file: string) => {
      const c = s.ws();
      c.environments = c.environments.filter((e) => e.fileName !== file);
      if (state.lastEnv[c.path] === file) state.lastEnv[c.path] = '';
      delete extra.current[`env:${file}`];
      return info();
    },
    ClearCurrent: (scope: string) => {
      s.ws();
      if (scope) delete extra.current[scope];
      else for (const key of Object.keys(extra.current)) delete extra.current[key];
      return info();
    },
    GetFolder: (rel: string) => {
      const found = model.find(s.ws(), rel);
      if (!found || found.item.kind !== 'folder') throw `папка "${rel}" не найдена`;
      return extra.folders[rel] ?? { name: found.item.name, variables: [] };
    },
    SaveFolder: (rel: string, folder: FolderSettings) => {
      const found = model.find(s.ws(), rel);
      if (!found) throw `папка "${rel}" не найдена`;
      extra.folders[rel] = model.copy(folder);
      if (folder.name.trim()) found.item.name = folder.name.trim();
    },
    SaveSettings: (next: Settings) => {
      const c = s.ws();
      c.settings = model.copy(next);
      if (next.name.trim()) c.name = next.name.trim();
      return info();
    },
    PickSpecFile: () => extra.spec,
    FormatCollection: () => {
      s.ws();
      return extra.formatted;
    },
    CheckStyle: () => {
      s.ws();
      return extra.issues;
    },

    // As the program does: these five keys are taken, every other one is ignored.
    SaveConfig: (config: Partial<Config>) => {
      Object.assign(state.config, {
        timeoutSec: config.timeoutSec && config.timeoutSec > 0 ? config.timeoutSec : 30,
        baseDir: config.baseDir?.trim().startsWith('/') ? config.baseDir.trim() : '',
        followRedirects: !!config.followRedirects,
        insecureTLS: !!config.insecureTLS,
        skipUpdateCheck: !!config.skipUpdateCheck,
      });
    },
    GetNetSettings: () => ({ ...model.copy(extra.net), proxyMode: extra.net.proxyMode || 'system', clientCerts: extra.net.clientCerts.map((c) => ({ ...c, passphrase: '' })) }),
    TestNetSettings: (net: NetSettings) => validate(net),
    SaveNetSettings: (net: NetSettings) => {
      validate(net);
      const stored = model.copy(net);
      for (const c of stored.clientCerts ?? []) {
        if (c.passphrase) {
          extra.passphrases[c.host.trim().toLowerCase()] = c.passphrase;
          c.hasPassphrase = true;
        }
        delete c.passphrase;
      }
      extra.net = stored;
    },
    FetchServerCerts: (address: string) => {
      const host = address.trim().replace(/^https?:\/\//, '').split(/[/:]/)[0];
      if (!host) throw 'укажите адрес сервера';
      if (host === 'down.test') throw `dial tcp ${host}:443: connection refused`;
      const chain = chainOf(host);
      const trusted = host === 'trusted.test' || extra.trustedHosts.includes(host);
      return { chain, trusted, verifyError: trusted ? '' : 'x509: certificate signed by unknown authority' };
    },
    TrustCertificate: (pem: string, name: string) => {
      if (!pem.includes('BEGIN CERTIFICATE')) throw 'это не PEM-сертификат';
      const subject = atob(pem.split('\n')[1]);
      const path = `/home/user/.config/corvane/certs/${model.slug(name) === 'untitled' ? 'server' : model.slug(name)}-1a2b3c4d.pem`;
      if (!extra.net.caCerts.includes(path)) extra.net.caCerts.push(path);
      const host = /CN=([^,]+)/.exec(subject)?.[1] ?? name;
      for (const h of ['self.test', 'corp.test', 'noca.test']) if (chainOf(h).some((c) => c.subject === subject) || h === host) extra.trustedHosts.push(h);
      return model.copy(extra.net);
    },
    PickCertFile: (kind: string) => extra.pick[kind] ?? '',
  };
}
