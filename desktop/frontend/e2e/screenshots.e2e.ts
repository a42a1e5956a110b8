// Pictures of the main screens in both themes, kept under the build tree for a person to look at.

import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { expect, inject, test } from 'vitest';
import { openApp } from './harness';

const dir = inject('screenshots');
mkdirSync(dir, { recursive: true });

test.each(['dark', 'light'])('screens in the %s theme', async (theme) => {
  const app = await openApp({ theme, recent: ['/home/user/work/shop-api', '/home/user/.config/corvane/demo'], dirs: ['/home/user/work/shop-api'] });
  const { page } = app;
  const shot = (name: string) => page.screenshot({ path: join(dir, `${name}-${theme}.png`), animations: 'disabled' });
  await page.locator('.welcome-recent').waitFor();
  await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
  await shot('welcome');

  await app.openDemo();
  await page.getByRole('combobox', { name: 'Окружение' }).selectOption('dev.yaml');
  await app.row('users/get-user.yaml').click({ button: 'right' });
  await page.locator('.context-menu').waitFor();
  await shot('menu');
  await page.keyboard.press('Escape');

  for (const path of ['users/list-users.yaml', 'users/create-user.yaml', 'users/get-user.yaml']) await app.row(path).click();
  await page.locator('#request-address').fill('{{baseUrl}}/users/:id?expand=posts');
  await page.keyboard.press('Control+KeyP');
  await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe('sidebar-filter');
  await page.keyboard.type('user');
  await page.locator('.tree-row mark').first().waitFor();
  await shot('tree');
  await page.locator('#sidebar-filter').press('Escape');
  await page.keyboard.press('Control+Enter');
  await page.locator('.response-status').waitFor();
  await shot('tabs');

  await app.row('users').click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Удалить' }).click();
  await app.dialog().waitFor();
  await shot('dialog');
  await page.keyboard.press('Escape');
  await page.keyboard.press('F1');
  await shot('shortcuts');
  expect(app.errors).toEqual([]);
});
