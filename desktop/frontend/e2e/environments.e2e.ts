// The environments dialog: selection and the question on leaving edits, secrets, saving a new
// environment named like an old one, current values, the secrets note, drops and the comparison.

import { expect, test } from 'vitest';
import { sidebarMenu, shot, toasts } from './areakit';
import { openApp, type AppPage } from './harness';

const item = (app: AppPage, file: string) => app.dialog().locator(`.envs-item[data-file="${file}"]`);
const selectedFile = (app: AppPage) => app.page.locator('.envs-item[aria-current="true"]').getAttribute('data-file');
const row = (app: AppPage, n: number) => app.page.locator('.envs .vars-table tbody tr').nth(n);
const names = (app: AppPage) => app.page.locator('.envs .vars-table tbody tr td.vars-name input').evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value));

/** A file dropped on the dialog as the page sees it (a text drop zone reads the file itself). */
function dropFile(app: AppPage, name: string, text: string) {
  return app.page.evaluate(
    ([n, body]) => {
      const target = document.querySelector('.envs')!;
      const data = new DataTransfer();
      data.items.add(new File([body], n));
      for (const type of ['dragenter', 'dragover', 'drop']) target.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));
    },
    [name, text] as const,
  );
}

test('selection, leaving edits, secrets, and a new environment named like an old one', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await page.getByRole('combobox', { name: 'Окружение' }).selectOption('prod.yaml');
  await page.keyboard.press('Control+KeyE');
  await expect.poll(() => selectedFile(app)).toBe('prod.yaml');
  expect(await item(app, 'prod.yaml').locator('.envs-active').count()).toBe(1);
  expect(await app.dialog().getByText('Активное').count()).toBe(1);

  // Leaving unsaved edits asks; "Don't save" drops them.
  await row(app, 0).locator('input').nth(1).fill('22');
  await item(app, 'prod.yaml').locator('.envs-dirty').waitFor();
  await item(app, 'dev.yaml').click();
  expect(await app.dialog().locator('.confirm-message').innerText()).toBe('Сохранить изменения в окружении «prod»?');
  await app.dialog().getByRole('button', { name: 'Не сохранять' }).click();
  await expect.poll(() => selectedFile(app)).toBe('dev.yaml');
  await app.dialog().getByRole('button', { name: 'Сделать активным' }).waitFor();

  // A secret: hidden, revealed per name; unticking a filled one asks, an empty one does not.
  await row(app, 1).locator('td.vars-name input').fill('token');
  await row(app, 1).locator('input').nth(1).fill('s3cr3t');
  await row(app, 1).getByRole('checkbox', { name: 'Секрет' }).check();
  expect(await row(app, 1).locator('input').nth(1).getAttribute('type')).toBe('password');
  await row(app, 1).getByRole('button', { name: 'Показать' }).click();
  expect(await row(app, 1).locator('input').nth(1).getAttribute('type')).toBe('text');
  await row(app, 1).getByRole('checkbox', { name: 'Секрет' }).click();
  expect(await app.dialog().locator('.dialog-title').innerText()).toBe('Сделать значение открытым?');
  await page.keyboard.press('Enter');
  expect(await row(app, 1).getByRole('checkbox', { name: 'Секрет' }).isChecked()).toBe(true);
  await row(app, 2).locator('td.vars-name input').fill('apiKey');
  await row(app, 2).getByRole('checkbox', { name: 'Секрет' }).check();
  await row(app, 2).getByRole('checkbox', { name: 'Секрет' }).uncheck();
  expect(await page.locator('.dialog-layer').count()).toBe(1);
  await row(app, 2).locator('td.vars-name input').fill('');
  expect(await names(app)).toEqual(['userId', 'token', '']);

  // Escape with edits asks; saving closes.
  await page.keyboard.press('Escape');
  await app.dialog().getByRole('button', { name: 'Сохранить' }).click();
  await expect.poll(() => page.locator('.dialog-layer').count()).toBe(0);
  expect((await app.calls('SaveEnvironment'))[0][0]).toEqual({
    fileName: 'dev.yaml',
    name: 'dev',
    color: 'green',
    variables: [
      { name: 'userId', value: '1' },
      { name: 'token', value: 's3cr3t', secret: true },
    ],
  });

  // A new environment named like an old one: the new file is selected, not the older one.
  await page.keyboard.press('Control+KeyE');
  await app.dialog().getByRole('button', { name: 'Новое окружение' }).click();
  const name = app.dialog().getByRole('textbox', { name: 'Название окружения' });
  expect(await name.inputValue()).toBe('Новое окружение');
  await name.fill('   ');
  await app.dialog().getByRole('button', { name: 'Сохранить' }).click();
  await expect.poll(() => toasts(app)).toContain('Укажите название окружения');
  expect((await app.calls('SaveEnvironment')).length).toBe(1);
  await name.fill(' dev ');
  await app.dialog().getByRole('radio', { name: 'Синий' }).click();
  await app.dialog().getByRole('button', { name: 'Сохранить' }).click();
  await expect.poll(() => selectedFile(app)).toBe('dev-2.yaml');
  await expect.poll(() => toasts(app)).toContain('Окружение сохранено');
  expect(await app.dialog().getByRole('button', { name: 'Сохранить' }).isDisabled()).toBe(true);

  // Duplicate, then delete the copy's original: the first remaining becomes the selection.
  await app.dialog().getByRole('button', { name: 'Дублировать' }).click();
  expect(await name.inputValue()).toBe('dev (копия)');
  await app.dialog().getByRole('button', { name: 'Сохранить' }).click();
  await expect.poll(() => selectedFile(app)).toBe('dev-копия.yaml');
  await app.dialog().getByRole('button', { name: 'Удалить' }).click();
  expect(await app.dialog().locator('.confirm-message').innerText()).toBe('Удалить окружение «dev (копия)»? Его секреты тоже будут удалены из хранилища.');
  await app.dialog().getByRole('button', { name: 'Удалить' }).click();
  await expect.poll(() => selectedFile(app)).toBe('dev.yaml');
  expect(await app.calls('DeleteEnvironment')).toEqual([['dev-копия.yaml']]);
  expect(app.errors).toEqual([]);
});

test('current values and their reset, the secrets note both ways, .env and Postman drops, the comparison', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await page.evaluate(() => {
    window.__standinSettings!.current = { 'env:dev.yaml': { userId: '7', userName: 'Leanne Graham' } };
  });
  await sidebarMenu(app, 'Перечитать с диска');
  await expect.poll(() => app.calls('Reload')).toHaveLength(1);
  await page.keyboard.press('Control+KeyE');
  await expect.poll(() => row(app, 0).locator('.vars-current').innerText()).toBe('→ 7');
  const note = app.dialog().locator('.env-current');
  expect(await note.locator('.env-only-current').innerText()).toBe('Только в текущих: userName = Leanne Graham');
  await app.dialog().getByText('Секретные значения хранятся в локальном файле этого компьютера', { exact: false }).waitFor();
  await shot(app, 'environments');
  await note.getByRole('button', { name: 'Сбросить' }).click();
  await expect.poll(() => note.count()).toBe(0);
  expect(await app.calls('ClearCurrent')).toEqual([['env:dev.yaml']]);

  // A .env file: quoted values keep "#", comments go; a known name is replaced and moves to the end.
  await dropFile(app, 'staging.env', 'export userId=9\nAPI_KEY="k#1" # the shop key\nbad line\n');
  await expect.poll(() => names(app)).toEqual(['userId', 'API_KEY', '']);
  expect(await row(app, 0).locator('input').nth(1).inputValue()).toBe('9');
  expect(await row(app, 1).locator('input').nth(1).inputValue()).toBe('k#1');
  await expect.poll(() => toasts(app)).toContain('Добавлено переменных: 2. Проверьте и нажмите «Сохранить».');
  await dropFile(app, 'notes.txt', 'just some words');
  await expect.poll(() => toasts(app)).toContain('В «notes.txt» не найдено переменных: нужен файл .env (ИМЯ=значение) или окружение Postman.');

  // The comparison asks about the edits first, then shows the saved environments only.
  await app.dialog().getByRole('button', { name: 'Сравнить окружения' }).click();
  await app.dialog().getByRole('button', { name: 'Не сохранять' }).click();
  const table = app.dialog().locator('.cmp-table');
  await table.waitFor();
  expect(await table.locator('tbody tr').allInnerTexts()).toEqual(['userId\t1\t2']);
  expect(await app.dialog().locator('.cmp-summary').innerText()).toBe('Все переменные заданы во всех окружениях');
  expect(await app.dialog().getByRole('button', { name: 'Сохранить' }).isDisabled()).toBe(true);

  // A Postman environment dropped on the comparison becomes a new environment named after the file.
  const postman = { name: 'Staging', values: [{ key: 'userId', value: '3' }, { key: 'token', value: 't0k', type: 'secret' }] };
  await dropFile(app, 'Staging.postman_environment.json', JSON.stringify(postman));
  const name = app.dialog().getByRole('textbox', { name: 'Название окружения' });
  await expect.poll(() => name.inputValue()).toBe('Staging');
  expect(await row(app, 1).locator('input').nth(1).getAttribute('type')).toBe('password');
  await app.dialog().getByRole('button', { name: 'Сохранить' }).click();
  await expect.poll(() => selectedFile(app)).toBe('staging.yaml');
  await app.dialog().getByRole('button', { name: 'Сравнить окружения' }).click();
  await expect.poll(() => table.locator('tbody tr').count()).toBe(2);
  expect(await app.dialog().locator('.cmp-summary').innerText()).toBe('Не везде заданы: 1 из 2');
  expect(await table.locator('tr[data-name="token"] td.cmp-gap').allInnerTexts()).toEqual(['нет', 'нет']);
  expect(await table.locator('tr[data-name="token"] td').last().innerText()).toContain('••••••');
  await app.dialog().getByRole('checkbox', { name: 'Только с пропусками' }).check();
  await expect.poll(() => table.locator('tbody tr').count()).toBe(1);
  await shot(app, 'environments-comparison');
  await page.keyboard.press('Escape');
  await expect.poll(() => page.locator('.dialog-layer').count()).toBe(0);

  // The system keychain has its own note.
  await page.evaluate(() => window.__standin!.override('SecretsBackend', () => 'keychain'));
  await page.keyboard.press('Control+KeyE');
  await app.dialog().getByText('Секретные значения хранятся в системном хранилище паролей и не попадают в Git.').waitFor();
  expect(app.errors).toEqual([]);
});

test('without environments: the empty state creates one', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await page.evaluate(() => {
    window.__standin!.state.open!.environments = [];
  });
  await sidebarMenu(app, 'Перечитать с диска');
  await expect.poll(() => page.getByRole('combobox', { name: 'Окружение' }).locator('option').count()).toBe(1);
  await page.keyboard.press('Control+KeyE');
  await app.dialog().getByText('Окружений пока нет.').waitFor();
  expect(await app.dialog().getByText('В запросе используйте {{имя}}.', { exact: false }).count()).toBe(1);
  expect(await app.dialog().getByRole('button', { name: 'Сравнить окружения' }).count()).toBe(0);
  await app.dialog().getByRole('button', { name: 'Создать окружение' }).click();
  await app.dialog().getByRole('textbox', { name: 'Название окружения' }).fill('local');
  await app.dialog().getByRole('button', { name: 'Сохранить' }).click();
  await expect.poll(() => selectedFile(app)).toBe('local.yaml');
  expect(app.errors).toEqual([]);
});
