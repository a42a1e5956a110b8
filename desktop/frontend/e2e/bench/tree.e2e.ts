// The collection tree with 3,000 requests in 60 folders: the first paint after opening, one
// keystroke in the filter, and every folder expanded at once. Each figure is the longest frame the
// action caused, from the performance timeline (long animation frames) and from the gaps between
// animation frames; the goal is under 100 ms.

import { cpus, loadavg } from 'node:os';
import { expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { openApp } from '../harness';

const COUNT = 3000;
const FOLDERS = COUNT / 50;
const RUNS = 7;

declare global {
  interface Window {
    __frames?: { gaps: { at: number; gap: number }[]; rowsShown?: number };
  }
}

/**
 * From the page's start: the gaps between animation frames, with when each frame began, and the
 * frame that first shows tree rows.
 */
function recordFrames() {
  const frames: { gaps: { at: number; gap: number }[]; rowsShown?: number } = { gaps: [] };
  window.__frames = frames;
  let last = performance.now();
  const tick = (now: number) => {
    frames.gaps.push({ at: last, gap: now - last });
    if (frames.rowsShown === undefined && document.querySelector('.tree-row')) frames.rowsShown = performance.now();
    last = now;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

/** The longest frame that ended after `since`: long animation frames and gaps between frames. */
async function longestSince(page: Page, since: number): Promise<number> {
  await page.waitForTimeout(300);
  return page.evaluate((from) => {
    const loaf = performance
      .getEntriesByType('long-animation-frame')
      .filter((e) => e.startTime + e.duration > from)
      .map((e) => e.duration);
    const gaps = window.__frames!.gaps.filter((g) => g.at + g.gap > from).map((g) => g.gap);
    return Math.max(0, ...loaf, ...gaps);
  }, since);
}

const now = (page: Page) => page.evaluate(() => performance.now());

/**
 * The main thread's busy time while `action` runs and the page settles, from the browser's
 * counters (the caller takes off what an idle wait of the same length costs).
 */
async function busy(page: Page, action: () => Promise<unknown>): Promise<number> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const read = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration')!.value;
  const before = await read();
  await action();
  await page.waitForTimeout(300);
  const ms = ((await read()) - before) * 1000;
  await cdp.detach();
  return ms;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fmt = (values: number[]) =>
  `best ${Math.min(...values).toFixed(1)} ms, median ${median(values).toFixed(1)} ms, worst ${Math.max(...values).toFixed(1)} ms`;

const BIG = '/home/user/collections/big';

async function open(collapsed: string[]) {
  const app = await openApp(
    {
      collection: 'big',
      bigCount: COUNT,
      initial: BIG,
      answerInNextFrame: true,
      uiState: { [BIG]: { openTabs: [], active: '', collapsed, sidebarWidth: 280, sidebarTab: 'collection' } },
    },
    recordFrames,
  );
  await app.page.locator('.tree-row').first().waitFor();
  return app;
}

test(`the tree with ${COUNT} requests`, async () => {
  const firstPaint: number[] = [];
  const firstFrame: number[] = [];
  const keystroke: number[] = [];
  const expandAll: number[] = [];
  const keystrokeBusy: number[] = [];
  const expandBusy: number[] = [];
  const folders = Array.from({ length: FOLDERS }, (_, i) => `area-${i + 1}`);
  for (let run = 0; run < RUNS; run++) {
    // Every folder open: 3,060 rows, of which the visible ones are drawn.
    let app = await open([]);
    let page = app.page;
    const answered = await page.evaluate(() => window.__standin!.calls.find((c) => c.method === 'OpenCollection')!.answered!);
    firstFrame.push(await longestSince(page, answered));
    firstPaint.push((await page.evaluate(() => window.__frames!.rowsShown!)) - answered);
    expect(await page.locator('.tree-row').count()).toBeLessThan(120);
    await page.locator('#sidebar-filter').click();
    await page.waitForTimeout(200);
    let since = await now(page);
    let idle = await busy(page, async () => {});
    keystrokeBusy.push((await busy(page, () => page.keyboard.type('7'))) - idle);
    keystroke.push(await longestSince(page, since));
    await app.context.close();

    // Every folder collapsed, then all expanded at once: a filter that every request matches.
    app = await open(folders);
    page = app.page;
    await expect.poll(() => page.locator('.tree-rows').evaluate((el) => el.clientHeight)).toBe(FOLDERS * 26);
    await page.locator('#sidebar-filter').click();
    await page.waitForTimeout(200);
    since = await now(page);
    idle = await busy(page, async () => {});
    expandBusy.push((await busy(page, () => page.keyboard.type('r'))) - idle);
    expandAll.push(await longestSince(page, since));
    await expect.poll(() => page.locator('.tree-rows').evaluate((el) => el.clientHeight)).toBe((FOLDERS + COUNT) * 26);
    await app.context.close();
  }
  const lines = [
    `tree with ${COUNT} requests in ${FOLDERS} folders, ${RUNS} runs, longest frame per action (goal under 100 ms):`,
    `  first paint: ${fmt(firstFrame)} (from the collection's answer to the frame that shows its rows: ${fmt(firstPaint)})`,
    `  filter keystroke: ${fmt(keystroke)} (main thread busy beyond idle: ${fmt(keystrokeBusy)})`,
    `  expand all: ${fmt(expandAll)} (main thread busy beyond idle: ${fmt(expandBusy)})`,
    `  load average while measuring: ${loadavg()[0].toFixed(1)} on ${cpus().length} cores`,
  ];
  process.stdout.write(`${lines.join('\n')}\n`);
});
