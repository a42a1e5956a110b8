// The folder settings view (its own Mod+S, saving when left) and the collection settings dialog
// (the question on closing, the OpenAPI file, the style tab and its collection actions).

import { expect, test } from 'vitest';
import { shot, toasts } from './areakit';
import { openApp, type AppPage } from './harness';

const folderView = (app: AppPage) => app.page.locator('[data-view-kind="folder"]');

test('the folder view: Mod+S saves the folder and not the tab, leaving saves, a dialog on top leaves the key alone', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await app.row('users/list-users.yaml').click();
  await page.locator('#request-address').fill('{{baseUrl}}/users?page=2');
  await app.row('users').click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Настройки папки' }).click();
  const view = folderView(app);
  await view.locator('.folder-name').waitFor();
  expect(await view.locator('.folder-name').innerText()).toBe('Users');
  expect(await view.locator('.folder-path').innerText()).toBe('users/');
  expect(await app.calls('GetFolder')).toEqual([['users']]);
  const save = view.getByRole('button', { name: 'Сохранить' });
  expect(await save.isDisabled()).toBe(true);

  const first = view.locator('.vars-table tbody tr').first();
  await first.locator('input').first().fill('limit');
  await first.locator('input').nth(1).fill('10');
  await view.getByRole('tab', { name: 'Переменные (1)' }).waitFor();
  await shot(app, 'folder-view', '.main-area');

  // With a dialog open the key is not the folder's.
  await page.keyboard.press('F1');
  await page.keyboard.press('Control+KeyS');
  await page.keyboard.press('Escape');
  expect(await app.calls('SaveFolder')).toEqual([]);

  await first.locator('input').nth(1).press('Control+KeyS');
  await expect.poll(() => app.calls('SaveFolder')).toEqual([['users', { name: 'Users', variables: [{ name: 'limit', value: '10' }] }]]);
  await expect.poll(() => toasts(app)).toContain('Настройки папки сохранены');
  await expect.poll(() => save.isDisabled()).toBe(true);
  expect(await app.calls('SaveRequest')).toEqual([]);
  expect((await app.calls('Info')).length).toBeGreaterThan(0);

  // Leaving with edits saves them.
  await view.getByRole('tab', { name: 'Авторизация' }).click();
  await view.getByRole('combobox').first().selectOption('bearer');
  await view.getByRole('tab', { name: 'Скрипты' }).click();
  await view.getByText('Выполняются для каждого запроса в папке: после скриптов коллекции и до скриптов запроса.').waitFor();
  await app.row('users/get-user.yaml').click();
  await expect.poll(() => app.calls('SaveFolder')).toHaveLength(2);
  const [, [rel, saved]] = await app.calls('SaveFolder');
  expect(rel).toBe('users');
  expect(saved).toMatchObject({ auth: { type: 'bearer' }, variables: [{ name: 'limit', value: '10' }] });
  expect(await folderView(app).count()).toBe(0);
  expect(app.errors).toEqual([]);
});

test('collection settings: closing asks, the OpenAPI file, tabs store tabs, "leave as is" alone removes the style, format and check', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await page.evaluate(() => {
    window.__standinSettings!.spec = 'api/openapi.yaml';
  });
  await page.locator('.sidebar-name').click();
  const dialog = app.dialog();
  await dialog.getByRole('tab', { name: 'Общие' }).waitFor();
  expect(await dialog.getByRole('button', { name: 'Сохранить' }).isDisabled()).toBe(true);
  await dialog.getByRole('button', { name: 'Выбрать файл…' }).click();
  await expect.poll(() => dialog.getByRole('textbox', { name: 'OpenAPI' }).inputValue()).toBe('api/openapi.yaml');
  await page.keyboard.press('Escape');
  expect(await app.dialog().locator('.confirm-message').innerText()).toBe('Сохранить изменения перед закрытием?');
  await app.dialog().getByRole('button', { name: 'Не сохранять' }).click();
  await expect.poll(() => page.locator('.dialog-layer').count()).toBe(0);
  expect(await app.calls('SaveSettings')).toEqual([]);

  // Tabs: indent 0 with tabs set; the style is saved and the dialog closes.
  await page.locator('.sidebar-name').click();
  await app.dialog().getByRole('tab', { name: 'Стиль' }).click();
  await app.dialog().getByRole('radio', { name: 'Табуляция' }).click();
  await app.dialog().getByText('Сначала сохраните настройки: форматирование и проверка берут сохранённый стиль.').waitFor();
  expect(await app.dialog().getByRole('button', { name: 'Проверить стиль' }).isDisabled()).toBe(true);
  await app.dialog().getByRole('button', { name: 'Сохранить' }).click();
  await expect.poll(() => page.locator('.dialog-layer').count()).toBe(0);
  expect((await app.calls('SaveSettings'))[0][0]).toEqual({
    name: 'Demo API',
    variables: [{ name: 'baseUrl', value: 'https://jsonplaceholder.typicode.com' }],
    style: { indent: 0, tabs: true },
  });
  await expect.poll(() => toasts(app)).toContain('Настройки коллекции сохранены');

  // The saved style: format and check work on it; an issue opens its request.
  await page.evaluate(() => {
    window.__standinSettings!.formatted = ['users/create-user.yaml'];
    window.__standinSettings!.issues = [{ path: 'users/get-user.yaml', message: 'название не в стиле «Как в предложении»' }];
  });
  await page.locator('.sidebar-name').click();
  await app.dialog().getByRole('tab', { name: 'Стиль' }).click();
  await app.dialog().getByRole('button', { name: 'Отформатировать все запросы' }).click();
  await app.dialog().getByText('Отформатирован 1 файл').waitFor();
  await app.dialog().getByRole('button', { name: 'Вставить пример шаблона' }).click();
  await app.dialog().locator('.style-docs .cm-content').getByText('## Параметры').waitFor();
  await app.dialog().getByRole('combobox', { name: 'Язык' }).selectOption('en');
  await shot(app, 'settings-style');
  // "Leave as is" keeps the other parts of the style.
  await app.dialog().getByRole('radio', { name: 'Не выравнивать' }).click();
  expect(await app.dialog().getByRole('button', { name: 'Отформатировать все запросы' }).isDisabled()).toBe(true);
  await app.dialog().getByRole('button', { name: 'Сохранить' }).click();
  await expect.poll(() => app.calls('SaveSettings')).toHaveLength(2);
  expect((await app.calls('SaveSettings'))[1][0]).toMatchObject({ style: { indent: 0, language: 'en', docs: 'Что делает запрос.\n\n## Параметры\n\n## Ответ\n\n## Ошибки\n' } });

  // With nothing else set, "leave as is" removes the style.
  await page.locator('.sidebar-name').click();
  await app.dialog().getByRole('tab', { name: 'Стиль' }).click();
  await app.dialog().getByRole('combobox', { name: 'Язык' }).selectOption('');
  await app.dialog().locator('.style-docs .cm-content').click();
  await page.keyboard.press('Control+KeyA');
  await page.keyboard.press('Delete');
  await app.dialog().getByRole('button', { name: 'Сохранить' }).click();
  await expect.poll(() => app.calls('SaveSettings')).toHaveLength(3);
  expect((await app.calls('SaveSettings'))[2][0]).not.toHaveProperty('style');

  await page.locator('.sidebar-name').click();
  await app.dialog().getByRole('tab', { name: 'Стиль' }).click();
  await app.dialog().getByRole('button', { name: 'Проверить стиль' }).click();
  await app.dialog().getByText('название не в стиле «Как в предложении»').click();
  await expect.poll(() => page.locator('.dialog-layer').count()).toBe(0);
  await expect.poll(() => page.locator('.tabbar-tab[aria-selected="true"]').getAttribute('data-path')).toBe('users/get-user.yaml');
  expect(app.errors).toEqual([]);
});
