// What an end-to-end test needs: a fresh page of the built interface over the stand-in, and ways
// to read the stand-in's records and push events from the test.

import { afterAll, inject } from 'vitest';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import type { StandInOptions } from './standin/index';

let browser: Promise<Browser> | undefined;
const contexts: BrowserContext[] = [];

function connect(): Promise<Browser> {
  browser ??= chromium.connect(inject('wsEndpoint'));
  return browser;
}

afterAll(async () => {
  await Promise.all(contexts.map((c) => c.close().catch(() => {})));
  if (browser) await (await browser).close();
});

export class AppPage {
  readonly errors: string[] = [];

  constructor(
    readonly page: Page,
    readonly context: BrowserContext,
  ) {
    page.on('pageerror', (err) => this.errors.push(String(err)));
    page.on('console', (msg) => {
      if (msg.type() === 'error') this.errors.push(msg.text());
    });
  }

  /** The arguments of every call of one method, oldest first. */
  calls(method: string): Promise<unknown[][]> {
    return this.page.evaluate((m) => window.__standin!.callsOf(m), method);
  }

  async waitForCall(method: string, count = 1): Promise<unknown[][]> {
    await this.page.waitForFunction(([m, n]) => window.__standin!.callsOf(m as string).length >= (n as number), [method, count] as const);
    return this.calls(method);
  }

  emit(name: string, payload: unknown): Promise<void> {
    return this.page.evaluate(([n, p]) => window.__standin!.emit(n as string, p), [name, payload] as const);
  }

  drop(paths: string[]): Promise<void> {
    return this.page.evaluate((p) => window.__standin!.drop(p), paths);
  }

  /** Presses a key with the given modifiers; `code` names the physical key. */
  async chord(code: string, key: string, mods: { ctrl?: boolean; shift?: boolean } = {}): Promise<void> {
    await this.page.evaluate(
      ([c, k, ctrl, shift]) => {
        const target = document.activeElement ?? document.body;
        target.dispatchEvent(new KeyboardEvent('keydown', { code: c as string, key: k as string, ctrlKey: !!ctrl, shiftKey: !!shift, bubbles: true, cancelable: true }));
      },
      [code, key, mods.ctrl, mods.shift] as const,
    );
  }

  text(selector: string): Promise<string> {
    return this.page.locator(selector).innerText();
  }

  /** Opens the demo collection from the welcome screen. */
  async openDemo(): Promise<void> {
    await this.page.getByRole('button', { name: /Попробовать демо|Try the demo|Демону/ }).click();
    await this.page.locator('.tree-row').first().waitFor();
  }

  row(path: string) {
    return this.page.locator(`.tree-row[data-key="${path}"]`);
  }

  dialog() {
    return this.page.locator('.dialog-layer.active .dialog');
  }
}

/** `before` runs in the page ahead of everything else (a benchmark's recorder). */
export async function openApp(options: StandInOptions = {}, before?: () => void): Promise<AppPage> {
  const context = await (await connect()).newContext({ viewport: { width: 1360, height: 860 } });
  contexts.push(context);
  const page = await context.newPage();
  page.setDefaultTimeout(5000);
  if (before) await page.addInitScript(before);
  await page.addInitScript((o) => {
    window.__standinOptions = o;
  }, options);
  await page.addInitScript({ content: inject('standinScript') });
  const app = new AppPage(page, context);
  await page.goto(inject('baseURL'));
  await page.locator('.app').waitFor();
  return app;
}
