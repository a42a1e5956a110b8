// Once per run: the built interface served on loopback, the stand-in built into one script, and
// one browser (Debian's chromium, never a downloaded one) that every test file connects to.

import { createServer, type Server } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type BrowserServer } from 'playwright-core';
import { build } from 'vite';
import type { TestProject } from 'vitest/node';

declare module 'vitest' {
  export interface ProvidedContext {
    baseURL: string;
    standinScript: string;
    wsEndpoint: string;
    screenshots: string;
  }
}

const here = fileURLToPath(new URL('.', import.meta.url));
const root = resolve(here, '..');

const types: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
};

function findChromium(): string {
  const named = process.env.CORVANE_CHROMIUM;
  if (named) return named;
  for (const dir of (process.env.PATH ?? '').split(':')) {
    const candidate = join(dir, 'chromium');
    if (dir && existsSync(candidate)) return candidate;
  }
  return '/usr/bin/chromium';
}

function serve(dir: string): Promise<{ server: Server; url: string }> {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    const file = normalize(join(dir, path === '/' ? 'index.html' : path));
    if (!file.startsWith(dir + sep) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream', 'Cache-Control': 'no-store' });
    res.end(readFileSync(file));
  });
  return new Promise((ok) =>
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      ok({ server, url: `http://127.0.0.1:${typeof address === 'object' && address ? address.port : 0}/` });
    }),
  );
}

export default async function setup(project: TestProject) {
  const temp = mkdtempSync(join(tmpdir(), 'corvane-e2e-'));
  let dist = process.env.CORVANE_FRONTEND_DIST;
  if (!dist) {
    dist = join(temp, 'dist');
    await build({ root, logLevel: 'warn', build: { outDir: dist, emptyOutDir: true } });
  }
  await build({
    configFile: false,
    root: join(here, 'standin'),
    logLevel: 'warn',
    build: {
      outDir: join(temp, 'standin'),
      emptyOutDir: true,
      minify: false,
      lib: { entry: join(here, 'standin', 'index.ts'), formats: ['iife'], name: 'CorvaneStandIn', fileName: () => 'standin.js' },
    },
  });
  const standinScript = readFileSync(join(temp, 'standin', 'standin.js'), 'utf8');
  const { server, url } = await serve(resolve(dist));

  const root_ = typeof process.getuid === 'function' && process.getuid() === 0;
  const browser: BrowserServer = await chromium.launchServer({
    executablePath: findChromium(),
    headless: true,
    // Chromium refuses to start as root with its sandbox; for every other user it keeps it.
    chromiumSandbox: !root_,
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--disable-default-apps',
      '--disable-extensions',
    ],
  });

  project.provide('baseURL', url);
  project.provide('standinScript', standinScript);
  project.provide('wsEndpoint', browser.wsEndpoint());
  project.provide('screenshots', process.env.CORVANE_SCREENSHOTS ?? join(root, 'screenshots'));

  return async () => {
    await browser.close();
    await new Promise((ok) => server.close(ok));
    rmSync(temp, { recursive: true, force: true });
  };
}
