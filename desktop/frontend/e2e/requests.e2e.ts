import { expect, test } from 'vitest';
import { openApp } from './harness';

test('open a request, edit its address, save it with Ctrl+S', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await app.row('users/list-users.yaml').click();
  const address = page.locator('#request-address');
  await expect.poll(() => address.inputValue()).toBe('{{baseUrl}}/users');
  await address.fill('{{baseUrl}}/users?limit=5');
  await expect.poll(() => page.title()).toBe('● Demo API — Corvane');
  await expect.poll(() => app.row('users/list-users.yaml').locator('.tree-dirty').count()).toBe(1);
  await expect.poll(async () => (await app.calls('SetDirtyCount')).at(-1)).toEqual([1]);

  await page.keyboard.press('Control+KeyS');
  const [saved] = await app.waitForCall('SaveRequest');
  expect(saved[0]).toMatchObject({ relPath: 'users/list-users.yaml', url: '{{baseUrl}}/users', params: [{ name: 'limit', value: '5' }] });
  await expect.poll(() => page.title()).toBe('Demo API — Corvane');
  await expect.poll(() => app.row('users/list-users.yaml').locator('.tree-dirty').count()).toBe(0);
  expect(await address.inputValue()).toBe('{{baseUrl}}/users?limit=5');
  expect((await app.calls('SetDirtyCount')).at(-1)).toEqual([0]);
  expect(app.errors).toEqual([]);
});

test('send with Ctrl+Enter goes to the active environment; closing a dirty tab asks', async () => {
  const app = await openApp({ sendMs: 20 });
  const { page } = app;
  await app.openDemo();
  await page.getByRole('combobox', { name: 'Окружение' }).selectOption('dev.yaml');
  await app.waitForCall('SetActiveEnv');
  await app.row('users/get-user.yaml').click();
  await page.locator('#request-address').waitFor();
  await page.keyboard.press('Control+Enter');
  const [[id, sent, env]] = await app.waitForCall('Send');
  expect(id).toMatch(/^users\/get-user\.yaml#\d+$/);
  expect(sent).toMatchObject({ url: '{{baseUrl}}/users/:id', pathVars: [{ name: 'id', value: '{{userId}}' }] });
  expect(env).toBe('dev.yaml');
  await page.locator('.response-status[data-status="200"]').waitFor();

  await page.locator('#request-address').fill('{{baseUrl}}/users/:id/x');
  await page.keyboard.press('Control+KeyW');
  await expect.poll(() => app.dialog().locator('.dialog-title').innerText()).toBe('Несохранённые изменения');
  await app.dialog().getByRole('button', { name: 'Не сохранять' }).click();
  await expect.poll(() => page.locator('.tabbar-tab').count()).toBe(0);
  expect(await app.calls('SaveRequest')).toEqual([]);
  expect(app.errors).toEqual([]);
});
