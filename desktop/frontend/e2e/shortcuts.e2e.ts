import { expect, test } from 'vitest';
import { openApp, type AppPage } from './harness';

async function threeTabs(app: AppPage) {
  await app.openDemo();
  for (const path of ['users/list-users.yaml', 'users/get-user.yaml', 'users/create-user.yaml']) await app.row(path).click();
  await expect.poll(() => app.page.locator('.tabbar-tab').count()).toBe(3);
}

const activeTab = (app: AppPage) => app.page.locator('.tabbar-tab[aria-selected="true"]').getAttribute('data-path');
const topKind = (app: AppPage) => app.dialog().locator('[data-dialog-kind]').getAttribute('data-dialog-kind');

test('tab shortcuts: Ctrl+1…9, Ctrl+Tab, Ctrl+PageUp/PageDown, Ctrl+W', async () => {
  const app = await openApp();
  const { page } = app;
  await threeTabs(app);
  await page.locator('#request-address').click();
  for (const [keys, expected] of [
    ['Control+Digit1', 'users/list-users.yaml'],
    ['Control+Digit9', 'users/create-user.yaml'],
    ['Control+Digit5', 'users/create-user.yaml'],
    ['Control+Digit2', 'users/get-user.yaml'],
    ['Control+Tab', 'users/create-user.yaml'],
    ['Control+Tab', 'users/list-users.yaml'],
    ['Control+Shift+Tab', 'users/create-user.yaml'],
    ['Control+PageDown', 'users/list-users.yaml'],
    ['Control+PageUp', 'users/create-user.yaml'],
  ] as const) {
    await page.keyboard.press(keys);
    await expect.poll(() => activeTab(app), { message: keys }).toBe(expected);
  }
  await page.keyboard.press('Control+KeyW');
  await expect.poll(() => page.locator('.tabbar-tab').count()).toBe(2);
  await expect.poll(() => activeTab(app)).toBe('users/get-user.yaml');
  await page.keyboard.press('Control+Shift+KeyW');
  await expect.poll(() => page.locator('.tabbar-tab').count()).toBe(0);
  await page.locator('.empty-state').waitFor();
  expect(app.errors).toEqual([]);
});

test('Ctrl+S on a Russian layout saves; Ctrl+Shift+S saves every dirty tab', async () => {
  const app = await openApp();
  const { page } = app;
  await threeTabs(app);
  await page.locator('#request-address').fill('/changed');
  // The letter the key types on a Russian layout, in the place of S.
  await app.chord('KeyS', 'ы', { ctrl: true });
  const saves = await app.waitForCall('SaveRequest');
  expect(saves[0][0]).toMatchObject({ relPath: 'users/create-user.yaml', url: '/changed' });
  for (const n of ['1', '2']) {
    await page.keyboard.press(`Control+Digit${n}`);
    await page.locator('#request-address').fill(`/edit-${n}`);
  }
  await page.keyboard.press('Control+Shift+KeyS');
  const all = await app.waitForCall('SaveRequest', 3);
  expect(all.slice(1).map((args) => (args[0] as { url: string }).url)).toEqual(['/edit-1', '/edit-2']);
  expect(app.errors).toEqual([]);
});

test('dialog and focus shortcuts: F1, Ctrl+/, Ctrl+N, Ctrl+E, Ctrl+comma, Ctrl+P, Ctrl+L, Ctrl+J, F2, Escape on a view', async () => {
  const app = await openApp();
  const { page } = app;
  await threeTabs(app);
  await page.keyboard.press('Control+Digit2');

  await page.keyboard.press('F1');
  await expect.poll(() => app.dialog().locator('.dialog-title').innerText()).toBe('Сочетания клавиш');
  await page.keyboard.press('F1');
  await expect.poll(() => page.locator('.dialog').count()).toBe(1);
  await page.keyboard.press('Escape');
  await page.locator('#request-address').click();
  await page.keyboard.press('Control+Slash');
  await expect.poll(() => page.locator('.dialog').count()).toBe(1);
  await page.keyboard.press('Escape');

  for (const [keys, kind] of [
    ['Control+KeyN', 'newRequest'],
    ['Control+KeyE', 'envs'],
    ['Control+Comma', 'appSettings'],
  ] as const) {
    await page.keyboard.press(keys);
    await expect.poll(() => topKind(app), { message: keys }).toBe(kind);
    if (kind === 'newRequest') expect(await app.dialog().locator('.dialog-title').innerText()).toBe('Новый запрос в «Users»');
    await page.keyboard.press('Escape');
    await expect.poll(() => page.locator('.dialog').count()).toBe(0);
  }

  await page.keyboard.press('Control+KeyP');
  await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe('sidebar-filter');
  await page.keyboard.press('Control+KeyL');
  await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe('request-address');
  expect(await page.evaluate(() => (document.activeElement as HTMLInputElement).selectionEnd)).toBe('{{baseUrl}}/users/:id'.length);

  await page.keyboard.press('Control+KeyJ');
  await expect.poll(() => page.locator('.status-item.on').count()).toBe(1);
  await page.keyboard.press('Control+KeyJ');
  await expect.poll(() => page.locator('.status-item.on').count()).toBe(0);

  await page.locator('.editor-folders').click();
  await page.keyboard.press('F2');
  await expect.poll(() => app.dialog().locator('.dialog-title').innerText()).toBe('Переименовать');
  await app.dialog().locator('input').fill('Read user');
  await page.keyboard.press('Enter');
  const [[path, name]] = await app.waitForCall('Rename');
  expect([path, name]).toEqual(['users/get-user.yaml', 'Read user']);
  await expect.poll(() => activeTab(app)).toBe('users/read-user.yaml');
  await expect.poll(() => page.locator('.tabbar-tab[aria-selected="true"] .tabbar-name').innerText()).toBe('Read user');

  await app.row('users').click();
  await page.locator('[data-view-kind="folder"]').waitFor();
  await page.keyboard.press('Escape');
  await page.locator('#request-address').waitFor();
  expect(app.errors).toEqual([]);
});
