// The import dialog: the four sources, the preview, both destinations and the toasts.

import { expect, test } from 'vitest';
import { shot, toasts } from './areakit';
import { openApp } from './harness';

test('without a collection only a new one is offered; the folder preview follows the name', async () => {
  const app = await openApp();
  const { page } = app;
  await page.evaluate(() => {
    window.__standinImport!.picked = '/home/user/exports/Shop API.postman_collection.json';
    window.__standinImport!.next = { name: 'Shop API', requests: 3, folders: 1, environments: ['dev', 'prod'], warnings: ['Скрипт «pm.sendRequest» перенесён как есть'] };
  });
  await page.locator('.welcome').getByRole('button', { name: /Импортировать/ }).click();
  const dialog = app.dialog();
  await dialog.getByRole('button', { name: 'Выбрать файл…' }).click();
  const preview = dialog.getByTestId('import-preview');
  await preview.waitFor();
  expect(await app.calls('ImportFromPath')).toEqual([['/home/user/exports/Shop API.postman_collection.json']]);
  expect(await preview.innerText()).toContain('3 запроса');
  expect(await preview.innerText()).toContain('Окружения: dev, prod');
  expect(await preview.locator('.import-warnings').innerText()).toBe('Скрипт «pm.sendRequest» перенесён как есть');
  expect(await dialog.getByRole('radio').filter({ hasText: 'В текущую' }).count()).toBe(0);
  expect(await dialog.locator('.import-target').allInnerTexts()).toEqual(['Новая коллекция']);

  const name = dialog.getByRole('textbox', { name: 'Название' });
  expect(await name.inputValue()).toBe('Shop API');
  await expect.poll(() => dialog.locator('.import-where').innerText()).toBe('Будет создана: /home/user/Videdezo/shop-api');
  await name.fill(' ?!… ');
  await expect.poll(() => dialog.locator('.import-where').innerText()).toBe('Будет создана: /home/user/Videdezo/untitled');
  await name.fill('   ');
  expect(await dialog.getByRole('button', { name: 'Импортировать' }).isDisabled()).toBe(true);
  await name.fill('Магазин');
  await shot(app, 'import');
  await dialog.getByRole('button', { name: 'Импортировать' }).click();
  await app.row('imported-1.yaml').waitFor();
  expect(await app.calls('ImportNew')).toEqual([['/home/user/Videdezo', 'Магазин']]);
  await expect.poll(() => toasts(app)).toEqual(['Импортировано: 3 запроса, 2 окружения']);
  expect(await page.locator('.dialog-layer').count()).toBe(0);
  expect(app.errors).toEqual([]);
});

test('into a folder of the open collection: the folder is named, skipped items make a second toast', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await page.evaluate(() => {
    window.__standinImport!.skipped = ['Get user', 'List users'];
    window.__standinImport!.merged = ['dev'];
  });
  await app.row('users').click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Импорт сюда…' }).click();
  const dialog = app.dialog();
  await dialog.getByRole('radio', { name: /Вставить текст/ }).click();
  await dialog.locator('textarea').fill("curl -X POST https://api.example.com/users -d '{}'");
  await dialog.getByRole('button', { name: 'Разобрать' }).click();
  await dialog.getByTestId('import-preview').waitFor();
  expect(await dialog.locator('.import-format').innerText()).toBe('CURL');
  expect(await dialog.locator('.import-target.active').innerText()).toContain('В папку «Users» коллекции «Demo API»');

  // Another card drops the preview.
  await dialog.getByRole('radio', { name: /По ссылке/ }).click();
  expect(await dialog.getByTestId('import-preview').count()).toBe(0);
  const address = dialog.getByPlaceholder(/openapi\.yaml/);
  await address.fill('ftp://example.com/spec.yaml');
  await address.press('Enter');
  await expect.poll(() => toasts(app)).toEqual(['укажите http(s) адрес']);
  expect(await dialog.getByTestId('import-preview').count()).toBe(0);
  await dialog.getByPlaceholder(/X-Api-Key/).fill('X-Api-Key: PMAK-1');
  await address.fill('https://api.example.com/openapi.yaml');
  await address.press('Enter');
  await dialog.getByTestId('import-preview').waitFor();
  expect(await app.calls('ImportFromURL')).toEqual([
    ['ftp://example.com/spec.yaml', ''],
    ['https://api.example.com/openapi.yaml', 'X-Api-Key: PMAK-1'],
  ]);
  expect(await dialog.locator('.import-format').innerText()).toBe('OPENAPI / SWAGGER');

  await dialog.getByRole('button', { name: 'Импортировать' }).click();
  await expect.poll(() => page.locator('.dialog-layer').count()).toBe(0);
  expect(await app.calls('ImportInto')).toEqual([['users']]);
  expect((await app.calls('Reload')).length).toBeGreaterThan(0);
  expect((await toasts(app)).slice(-2)).toEqual(['Пропущено (уже есть):\nGet user\nList users', 'Импортировано: 3 запроса, дополнены окружения: dev']);
  await app.row('users/openapi').waitFor();
  expect(app.errors).toEqual([]);
});
