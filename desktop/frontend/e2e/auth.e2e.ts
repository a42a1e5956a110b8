// The authorization editor in a request: the OAuth 2.0 token panel over the stand-in's token
// store, and the forms whose fields change with the scheme's options.

import { expect, test } from 'vitest';
import { openApp, type AppPage } from './harness';

async function authOf(app: AppPage, path: string) {
  await app.row(path).click();
  await app.page.locator('.section-tabs').getByRole('tab', { name: /Авторизация/ }).click();
  return app.page.getByRole('combobox', { name: 'Тип авторизации' });
}

const field = (app: AppPage, label: string) => app.page.locator('.auth-form .form-row', { has: app.page.locator('.form-label', { hasText: new RegExp(`^${label}$`) }) });

test('OAuth 2.0: the token state follows the environment 400 ms later; getting and resetting a token', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  const type = await authOf(app, 'users/get-user.yaml');
  await type.selectOption('oauth2');
  await app.waitForCall('OAuth2Status');
  const [[settings, env, path]] = await app.calls('OAuth2Status');
  expect([env, path]).toEqual(['', 'users/get-user.yaml']);
  expect(settings).toMatchObject({ grantType: 'client_credentials', pkce: true, clientAuth: 'header' });
  const panel = page.locator('.oauth-panel');
  expect(await panel.innerText()).toContain('ещё не получен');

  await page.getByRole('combobox', { name: 'Окружение' }).selectOption('dev.yaml');
  const asked = Date.now();
  await app.waitForCall('OAuth2Status', 2);
  expect(Date.now() - asked).toBeLessThan(3000);
  expect((await app.calls('OAuth2Status'))[1][1]).toBe('dev.yaml');

  await field(app, 'Адрес токена').locator('input').fill('https://auth.example.com/token');
  await field(app, 'Scope').locator('input').fill('read');
  await page.getByRole('button', { name: 'Получить токен' }).click();
  await page.getByText('Токен получен').waitFor();
  await expect.poll(() => panel.innerText()).toMatch(/действителен · до .*2031/);
  expect(await panel.locator('.oauth-token').innerText()).toBe('eyJhbGci…Xk2pQw · scope: read · обновляется автоматически');
  await page.getByRole('button', { name: 'Сбросить' }).click();
  await app.waitForCall('OAuth2ClearToken');
  await expect.poll(() => panel.innerText()).toContain('ещё не получен');

  // The authorization-code grant asks for the browser sign-in and shows its own fields.
  await field(app, 'Способ получения').locator('select').selectOption('authorization_code');
  await page.getByRole('button', { name: 'Войти и получить токен' }).waitFor();
  for (const label of ['Адрес авторизации', 'Redirect URI', 'PKCE']) expect(await field(app, label).count()).toBe(1);
  expect(await field(app, 'Логин').count()).toBe(0);
  expect(await page.getByRole('checkbox', { name: 'Использовать PKCE (рекомендуется)' }).isChecked()).toBe(true);
  expect(app.errors).toEqual([]);
});

test('JWT and OAuth 1.0 forms: the lifetime as whole seconds, key areas for RSA, the secret kept across a switch', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  const type = await authOf(app, 'users/list-users.yaml');
  await type.selectOption('jwt');
  const lifetime = field(app, 'Срок действия').locator('input');
  await lifetime.fill('12.7');
  await field(app, 'Секрет').locator('input').fill('{{jwtSecret}}');
  expect(await field(app, 'Секрет').locator('input').getAttribute('type')).toBe('text');
  await page.keyboard.press('Control+KeyS');
  const [[saved]] = await app.waitForCall('SaveRequest');
  expect(saved).toMatchObject({ auth: { type: 'jwt', jwt: { algorithm: 'HS256', expiresIn: 12, secret: '{{jwtSecret}}' } } });
  await lifetime.fill('-5');
  await field(app, 'Алгоритм').locator('select').selectOption('RS256');
  expect(await field(app, 'Закрытый ключ').locator('textarea').inputValue()).toBe('{{jwtSecret}}');
  expect(await field(app, 'Префикс').locator('input').inputValue()).toBe('Bearer');
  await field(app, 'Куда добавить').locator('select').selectOption('query');
  await field(app, 'Имя параметра').waitFor();

  // Bearer and back: the JWT block and its edits stay.
  await type.selectOption('bearer');
  await type.selectOption('jwt');
  expect(await field(app, 'Алгоритм').locator('select').inputValue()).toBe('RS256');
  await page.keyboard.press('Control+KeyS');
  const [, [again]] = await app.waitForCall('SaveRequest', 2);
  expect(again).toMatchObject({ auth: { type: 'jwt', jwt: { expiresIn: 0, addTo: 'query' } } });

  await type.selectOption('oauth1');
  await field(app, 'Consumer Secret').locator('input').fill('line-1');
  await field(app, 'Метод подписи').locator('select').selectOption('RSA-SHA1');
  expect(await field(app, 'Закрытый ключ').locator('textarea').inputValue()).toBe('line-1');
  expect(await field(app, 'Token Secret').count()).toBe(0);
  await field(app, 'Метод подписи').locator('select').selectOption('HMAC-SHA1');
  expect(await field(app, 'Consumer Secret').locator('input').inputValue()).toBe('line-1');
  expect(await field(app, 'Consumer Secret').locator('input').getAttribute('type')).toBe('password');
  expect(app.errors).toEqual([]);
});
