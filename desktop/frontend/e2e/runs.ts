// What the run tests share: finishing the stand-in's pending calls, run items, and screenshots.

import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { inject } from 'vitest';
import type { Locator } from 'playwright-core';
import type { AppPage } from './harness';

const dir = inject('screenshots');
mkdirSync(dir, { recursive: true });

export function shot(app: AppPage, name: string): Promise<Buffer> {
  return app.page.screenshot({ path: join(dir, `${name}.png`), animations: 'disabled' });
}

export function finish(app: AppPage, method: string, answer: unknown): Promise<void> {
  return app.page.evaluate(([m, a]) => window.__runs!.finish(m as string, a), [method, answer] as const);
}

export function pendingCalls(app: AppPage, method: string): Promise<number> {
  return app.page.evaluate((m) => window.__runs!.pending(m), method);
}

export function runItem(name: string, extra: Record<string, unknown> = {}) {
  return {
    iteration: 0,
    relPath: `users/${name.toLowerCase().replace(/ /g, '-')}.yaml`,
    name,
    method: 'GET',
    url: `https://jsonplaceholder.typicode.com/${name.toLowerCase().replace(/ /g, '/')}`,
    status: 200,
    durationMs: 84,
    size: 512,
    tests: [{ name: 'status is 200', passed: true }],
    errors: [],
    logs: [],
    ...extra,
  };
}

export function summary(items: unknown[], extra: Record<string, unknown> = {}) {
  return { items, requests: items.length, failed: 0, testsPassed: 0, testsFailed: 0, durationMs: 1250, stopped: false, iterations: 1, warnings: [], ...extra };
}

/** The visible text with every run of white space as one space. */
export async function flat(locator: Locator): Promise<string> {
  return (await locator.innerText()).replace(/\s+/g, ' ').trim();
}
