// A 50 MB JSON body in the response viewer: from the send's result to the formatted view, opening
// the tree, scrolling it, and switching between the modes. Each figure is the longest frame the
// action caused, from the performance timeline (long animation frames) and from the gaps between
// animation frames; the goal is under 100 ms.

import { cpus, loadavg } from 'node:os';
import { expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { openApp } from '../harness';

const RUNS = 3;

declare global {
  interface Window {
    __gaps?: { at: number; gap: number }[];
  }
}

function recordFrames() {
  const gaps: { at: number; gap: number }[] = [];
  window.__gaps = gaps;
  let last = performance.now();
  const tick = (now: number) => {
    gaps.push({ at: last, gap: now - last });
    last = now;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

/**
 * The longest frame that ended after `since`, counting a frame that began earlier only from
 * `since` on: the stand-in builds the body in the frame before it answers, which is not the
 * viewer's time.
 */
async function longestSince(page: Page, since: number): Promise<number> {
  await page.waitForTimeout(300);
  return page.evaluate((from) => {
    const loaf = performance
      .getEntriesByType('long-animation-frame')
      .filter((e) => e.startTime + e.duration > from)
      .map((e) => Math.min(e.duration, e.startTime + e.duration - from));
    const gaps = window.__gaps!.filter((g) => g.at + g.gap > from).map((g) => Math.min(g.gap, g.at + g.gap - from));
    return Math.max(0, ...loaf, ...gaps);
  }, since);
}

const now = (page: Page) => page.evaluate(() => performance.now());
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fmt = (values: number[]) =>
  `best ${Math.min(...values).toFixed(1)} ms, median ${median(values).toFixed(1)} ms, worst ${Math.max(...values).toFixed(1)} ms`;

test('a 50 MB JSON body', async () => {
  const pretty: number[] = [];
  const prettyShown: number[] = [];
  const prettyDone: number[] = [];
  const tree: number[] = [];
  const scroll: number[] = [];
  const switching: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    const app = await openApp({ answerInNextFrame: true, sendMs: 10 }, recordFrames);
    const { page } = app;
    await app.openDemo();
    await app.row('users/list-users.yaml').click();
    await page.locator('#request-address').fill('https://api.example.com/fixture/big');
    await page.keyboard.press('Control+Enter');
    // The stand-in makes the body first; the clock starts when its answer is handed over.
    await page.locator('.large-text-view .large-row').first().waitFor({ timeout: 90000 });
    const answered = await page.evaluate(() => window.__standin!.calls.filter((c) => c.method === 'Send').at(-1)!.answered!);
    prettyShown.push((await now(page)) - answered);
    await page.locator('.large-text-view[data-state="done"]').waitFor({ timeout: 90000 });
    prettyDone.push((await now(page)) - answered);
    pretty.push(await longestSince(page, answered));

    let since = await now(page);
    await page.getByRole('tab', { name: 'Дерево' }).click();
    await page.locator('.json-tree .tree-line').nth(20).waitFor({ timeout: 30000 });
    tree.push(await longestSince(page, since));

    since = await now(page);
    const box = (await page.locator('.json-tree').boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    for (let i = 0; i < 20; i++) {
      await page.mouse.wheel(0, 900);
      await page.waitForTimeout(16);
    }
    scroll.push(await longestSince(page, since));

    since = await now(page);
    await page.getByRole('tab', { name: 'Как есть' }).click();
    await page.locator('.large-text-view[data-state="done"]').waitFor({ timeout: 60000 });
    await page.getByRole('tab', { name: 'Форматировать' }).click();
    await page.locator('.large-text-view[data-state="done"]').waitFor({ timeout: 60000 });
    await page.getByRole('tab', { name: 'Дерево' }).click();
    await page.locator('.json-tree .tree-line').first().waitFor();
    switching.push(await longestSince(page, since));
    expect(app.errors).toEqual([]);
    await app.context.close();
  }
  const lines = [
    `response viewer with a 50 MB JSON body, ${RUNS} runs, longest frame per action (goal under 100 ms):`,
    `  result to formatted view: ${fmt(pretty)} (first rows after ${fmt(prettyShown)}, all indexed after ${fmt(prettyDone)})`,
    `  opening the tree: ${fmt(tree)}`,
    `  scrolling the tree: ${fmt(scroll)}`,
    `  switching modes (raw, formatted, tree): ${fmt(switching)}`,
    `  load average while measuring: ${loadavg()[0].toFixed(1)} on ${cpus().length} cores`,
  ];
  process.stdout.write(`${lines.join('\n')}\n`);
}, 600000);
