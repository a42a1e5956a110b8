// The open collection's cookie jar (identity: name, domain, path) and the agent set-up. A test
// reshapes them through `window.__standinDialogs` (the jar, where the collection lies, whether
// the CLI is found and `.mcp.json` is configured).

import type { Handler, StandIn } from '../index';

interface Cookie {
  name: string;
  value: string;
  domain: string;
  path: string;
  expires?: string;
  secure?: boolean;
  httpOnly?: boolean;
  hostOnly?: boolean;
  sameSite?: string;
}

export interface DialogsExtra {
  jar: Cookie[];
  agents: {
    collection?: string;
    repoRoot: string;
    prefix: string;
    cli: string;
    app: string;
    configured: boolean;
  };
}

declare global {
  interface Window {
    __standinDialogs?: DialogsExtra;
  }
}

const same = (a: Cookie, b: Cookie) => a.name === b.name && a.domain === b.domain && a.path === b.path;

export default function dialogs(s: StandIn): Record<string, Handler> {
  const extra: DialogsExtra = {
    jar: [
      { name: 'session', value: 'b64:9f2c1e7a', domain: 'api.shop.test', path: '/', expires: '0001-01-01T00:00:00Z', httpOnly: true, hostOnly: true },
      { name: 'theme', value: 'dark', domain: 'shop.test', path: '/', expires: '2099-06-01T12:30:00Z', secure: true },
      { name: 'cart', value: '3', domain: 'shop.test', path: '/cart', expires: '2099-06-01T12:30:00Z', hostOnly: true, sameSite: 'Lax' },
    ],
    agents: { repoRoot: '/home/user/.config/corvane', prefix: 'demo', cli: '/usr/local/bin/corvane-cli', app: '/opt/Corvane/corvane', configured: false },
  };
  window.__standinDialogs = extra;
  const check = (c: Cookie) => {
    if (!c.name?.trim() || !c.domain?.trim()) throw 'укажите имя и домен';
  };

  const setup = () => {
    const collection = extra.agents.collection ?? s.ws().path;
    const root = extra.agents.repoRoot;
    return { ...extra.agents, collection, mcpFile: `${root || collection}/.mcp.json` };
  };

  return {
    CookiesList: () => {
      s.ws();
      return extra.jar;
    },
    CookieSave: (c: Cookie) => {
      s.ws();
      check(c);
      const at = extra.jar.findIndex((x) => same(x, c));
      if (at >= 0) extra.jar[at] = c;
      else extra.jar.push(c);
    },
    CookieUpdate: (old: Cookie, c: Cookie) => {
      s.ws();
      check(c);
      const at = extra.jar.findIndex((x) => same(x, old));
      extra.jar = extra.jar.filter((x) => !same(x, c) || same(x, old));
      if (at >= 0) extra.jar.splice(extra.jar.findIndex((x) => same(x, old)), 1, c);
      else extra.jar.push(c);
    },
    CookieDelete: (domain: string, path: string, name: string) => {
      s.ws();
      extra.jar = extra.jar.filter((c) => !((!domain || c.domain === domain) && (!path || c.path === path) && (!name || c.name === name)));
    },
    AgentSetup: () => setup(),
    WriteMCPConfig: () => {
      const facts = setup();
      extra.agents.configured = true;
      return facts.mcpFile;
    },
  };
}
