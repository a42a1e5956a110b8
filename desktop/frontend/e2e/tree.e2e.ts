import { expect, test } from 'vitest';
import { openApp, type AppPage } from './harness';

const focusedKey = (app: AppPage) => app.page.locator('.tree-row.focused').getAttribute('data-key');
const rowKeys = (app: AppPage) => app.page.locator('.tree-row').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-key')));

test('the tree by keyboard: arrows, Home/End, folding, Enter, F2, Delete, Ctrl+D', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await page.locator('.tree-list').focus();
  // Focus lands on the first row (no tab is open); the arrows make it visible.
  for (const [key, expected] of [
    ['ArrowDown', 'users/list-users.yaml'],
    ['ArrowUp', 'users'],
    ['End', 'posts/posts-of-a-user.yaml'],
    ['ArrowLeft', 'posts'],
    ['Home', 'users'],
  ] as const) {
    await page.keyboard.press(key);
    await expect.poll(() => focusedKey(app), { message: key }).toBe(expected);
  }
  await page.keyboard.press('ArrowLeft');
  await expect.poll(() => rowKeys(app)).toEqual(['users', 'posts', 'posts/posts-of-a-user.yaml']);
  await page.keyboard.press('ArrowRight');
  await expect.poll(() => rowKeys(app).then((k) => k.length)).toBe(6);

  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await expect.poll(() => page.locator('.tabbar-tab[aria-selected="true"]').getAttribute('data-path')).toBe('users/get-user.yaml');

  await page.locator('.tree-list').focus();
  await page.keyboard.press('Control+KeyD');
  const [[duplicated]] = await app.waitForCall('DuplicateRequest');
  expect(duplicated).toBe('users/get-user.yaml');
  await expect.poll(() => page.locator('.tabbar-tab[aria-selected="true"]').getAttribute('data-path')).toBe('users/get-user-copy.yaml');

  await page.locator('.tree-list').focus();
  await page.keyboard.press('F2');
  await expect.poll(() => app.dialog().locator('.dialog-title').innerText()).toBe('Переименовать');
  await page.keyboard.press('Escape');
  await page.locator('.tree-list').focus();
  await page.keyboard.press('Delete');
  await expect.poll(() => app.dialog().locator('.dialog-title').innerText()).toMatch(/^Удалить (запрос|папку)$/);
  await page.keyboard.press('Escape');
  expect(await app.calls('Delete')).toEqual([]);
  expect(app.errors).toEqual([]);
});

test('dragging a request onto the lower half of another moves it before that one’s next sibling', async () => {
  const app = await openApp();
  await app.openDemo();
  const source = app.row('users/create-user.yaml');
  const target = app.row('users/list-users.yaml');
  await source.dragTo(target, { targetPosition: { x: 60, y: 20 } });
  const [[path, folder, before]] = await app.waitForCall('MoveItemBefore');
  expect([path, folder, before]).toEqual(['users/create-user.yaml', 'users', 'users/get-user.yaml']);
  await expect.poll(() => rowKeys(app)).toEqual([
    'users',
    'users/list-users.yaml',
    'users/create-user.yaml',
    'users/get-user.yaml',
    'posts',
    'posts/posts-of-a-user.yaml',
  ]);

  await app.row('posts/posts-of-a-user.yaml').dragTo(app.row('users'), { targetPosition: { x: 60, y: 13 } });
  const moves = await app.waitForCall('MoveItemBefore', 2);
  expect(moves[1]).toEqual(['posts/posts-of-a-user.yaml', 'users', '']);
  await expect.poll(() => rowKeys(app).then((k) => k.at(4))).toBe('users/posts-of-a-user.yaml');
  expect(app.errors).toEqual([]);
});

test('deleting a folder with an edited tab inside warns, then closes the tab', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await app.row('users/get-user.yaml').click();
  await page.locator('#request-address').fill('/edited');
  await app.row('users').click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Удалить' }).click();
  const message = await app.dialog().locator('.confirm-message').innerText();
  expect(message).toBe(
    'Удалить папку «Users» со всеми запросами?\n\nНесохранённые изменения в открытых вкладках будут потеряны.\nФайлы можно вернуть через Git, пока изменения не закоммичены.',
  );
  await app.dialog().getByRole('button', { name: 'Удалить' }).click();
  const [[deleted]] = await app.waitForCall('Delete');
  expect(deleted).toBe('users');
  await expect.poll(() => page.locator('.tabbar-tab').count()).toBe(0);
  await expect.poll(() => rowKeys(app)).toEqual(['posts', 'posts/posts-of-a-user.yaml']);
  expect(app.errors).toEqual([]);
});

test('searching lists GET requests and name matches; Enter opens the first', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await page.keyboard.press('Control+KeyP');
  await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe('sidebar-filter');
  await page.keyboard.type('get');
  await expect.poll(() => rowKeys(app)).toEqual(['users', 'users/list-users.yaml', 'users/get-user.yaml', 'posts', 'posts/posts-of-a-user.yaml']);
  await expect.poll(() => page.locator('.tree-row mark').first().innerText()).toBe('Get');
  await page.keyboard.press('Enter');
  await expect.poll(() => page.locator('.tabbar-tab[aria-selected="true"]').getAttribute('data-path')).toBe('users/list-users.yaml');
  await page.locator('#sidebar-filter').press('Escape');
  await expect.poll(() => page.locator('#sidebar-filter').inputValue()).toBe('');
  await page.locator('#sidebar-filter').fill('zzz');
  await page.getByText('Ничего не найдено').waitFor();
  expect(app.errors).toEqual([]);
});
