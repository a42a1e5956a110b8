// The history list of the sidebar and the network console, over the stand-in's History,
// HistoryRequest, NetLog and net:trace.

import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { expect, inject, test } from 'vitest';
import { openApp } from './harness';
import { sendFixture } from './responseHelpers';

const dir = inject('screenshots');
mkdirSync(dir, { recursive: true });

test('history: day groups, the menu by keyboard, the sent version opens dirty, clearing', async () => {
  const app = await openApp({ sendMs: 5 });
  const { page } = app;
  await app.openDemo();
  await app.row('users/list-users.yaml').click();
  const address = page.locator('#request-address');
  await address.fill('{{baseUrl}}/users?sent=1');
  await page.keyboard.press('Control+Enter');
  await page.locator('.response-status').waitFor();
  await address.fill('{{baseUrl}}/users');
  await expect.poll(() => app.row('users/list-users.yaml').locator('.tree-dirty').count()).toBe(0);

  await page.locator('.sidebar-tabs').getByRole('tab', { name: 'История' }).click();
  await page.locator('.history-entry').first().waitFor();
  const days = await page.locator('.history-day-title').allInnerTexts();
  expect(days.slice(0, 2)).toEqual(['Сегодня', 'Вчера']);
  expect(days).toHaveLength(3);
  // The failed entry has no name: its address stands in, and its status reads "ошибка".
  const failed = page.locator('.history-entry', { hasText: 'localhost:8080/sessions/1' });
  expect(await failed.innerText()).toContain('ошибка');
  await page.screenshot({ path: join(dir, 'history.png') });

  // An entry without a stored request offers the sent version disabled.
  await page.locator('.history-entry', { hasText: 'Get user' }).focus();
  await page.keyboard.press('Shift+F10');
  await expect.poll(() => page.getByRole('menuitem', { name: 'Открыть отправленную версию' }).isDisabled()).toBe(true);
  await page.keyboard.press('Escape');

  await page.locator('.history-entry').first().focus();
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ContextMenu');
  await page.getByRole('menuitem', { name: 'Открыть отправленную версию' }).click();
  await app.waitForCall('HistoryRequest');
  await expect.poll(() => address.inputValue()).toBe('{{baseUrl}}/users?sent=1');
  await expect.poll(() => page.title()).toBe('● Demo API — Corvane');
  await expect.poll(() => page.locator('.toast').last().innerText()).toContain('Открыта отправленная версия запроса');

  await page.locator('.history').getByRole('button', { name: 'Очистить' }).click();
  await app.dialog().getByRole('button', { name: 'Очистить' }).click();
  await app.waitForCall('ClearHistory');
  await expect.poll(() => page.locator('.history').innerText()).toContain('История пуста');
  expect(app.errors).toEqual([]);
});

test('network console: Mod+J, traces listed once, unseen count, filter, a row expanded, clear', async () => {
  const app = await openApp({ sendMs: 5 });
  const { page } = app;
  await app.openDemo();
  await sendFixture(app, 'users', '.response-status');
  await expect.poll(() => page.locator('.status-count').innerText()).toBe('1');
  const trace = {
    id: 900,
    time: new Date().toISOString(),
    method: 'POST',
    url: 'https://auth.example.com/oauth/token',
    status: 404,
    proto: 'HTTP/2.0',
    ms: 12,
    reqHeaders: [{ name: 'Content-Type', value: '<b>form</b>' }],
    resHeaders: [],
    reqSize: 31,
    resSize: 0,
  };
  await app.emit('net:trace', trace);
  await app.emit('net:trace', trace);
  await app.emit('net:trace', { ...trace, id: 901, method: 'GET', status: 0, error: 'dial tcp: timeout', url: 'https://x.example.com/' });
  await expect.poll(() => page.locator('.status-count').innerText()).toBe('3');

  await page.locator('body').click();
  await page.keyboard.press('Control+KeyJ');
  const panel = page.locator('.net-console');
  await panel.waitFor();
  expect(await page.locator('.status-count').count()).toBe(0);
  expect(await panel.locator('.net-entry').count()).toBe(3);
  expect(await panel.locator('.net-entry').nth(2).locator('.net-status').innerText()).toBe('ERR');

  await panel.locator('.net-filter').fill('post');
  await expect.poll(() => panel.locator('.net-entry').count()).toBe(1);
  await panel.locator('.net-row').click();
  const details = panel.locator('.net-details');
  expect(await details.innerText()).toContain('Content-Type: <b>form</b>');
  expect(await details.innerText()).toMatch(/Запрос · тело 31 Б/);
  expect(await details.locator('b').count()).toBe(0);
  await panel.locator('.net-filter').fill('404');
  expect(await panel.locator('.net-entry').count()).toBe(1);
  await panel.locator('.net-filter').fill('nothing-like-this');
  expect(await panel.locator('.net-empty').innerText()).toBe('Ничего не найдено.');
  await panel.locator('.net-filter').fill('');
  await page.screenshot({ path: join(dir, 'console.png') });

  await panel.getByRole('button', { name: 'Очистить' }).click();
  await app.waitForCall('NetLogClear');
  expect(await panel.locator('.net-empty').innerText()).toContain('Пока пусто');
  await page.locator('body').click();
  await page.keyboard.press('Control+KeyJ');
  await expect.poll(() => panel.count()).toBe(0);
  expect(app.errors).toEqual([]);
});
