// The cookies dialog (filter, edit row, deletes) and the AI agents dialog (modes, clients,
// `.mcp.json`), over the stand-in's jar and agent set-up.

import { expect, test } from 'vitest';
import { shot, sidebarMenu, toasts } from './areakit';
import { openApp, type AppPage } from './harness';

const domains = (app: AppPage) => app.dialog().locator('.cookie-domain-name').allInnerTexts();
const names = (app: AppPage, domain: string) => app.dialog().locator(`.cookie-domain[data-domain="${domain}"] .cookie-name`).allInnerTexts();

test('cookies: sorted domains, session expiry, filter, an edited domain replaces the cookie, deletes', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await sidebarMenu(app, 'Cookies');
  const dialog = app.dialog();
  await expect.poll(() => domains(app)).toEqual(['api.shop.test', 'shop.test']);
  expect(await dialog.locator('.cookie-domain[data-domain="shop.test"] .cookie-count').innerText()).toBe('2 cookie');
  const session = dialog.locator('.cookie-row[data-name="session"]');
  expect(await session.locator('.cookie-expires').innerText()).toBe('до конца сессии');
  expect(await session.locator('.cookie-flags').innerText()).toBe('HttpOnly');
  expect(await dialog.locator('.cookie-row[data-name="theme"] .cookie-flags').innerText()).toBe('Secure · поддомены');
  await shot(app, 'cookies');

  await dialog.getByPlaceholder('Фильтр по домену или имени').fill('CART');
  await expect.poll(() => domains(app)).toEqual(['shop.test']);
  await dialog.getByPlaceholder('Фильтр по домену или имени').fill('nothing');
  await dialog.getByText('Ничего не найдено').waitFor();
  await dialog.getByPlaceholder('Фильтр по домену или имени').fill('');

  // Editing the domain: the old cookie goes, the edited one takes its place; Enter in the value saves.
  await dialog.locator('.cookie-row[data-name="theme"]').getByRole('button', { name: 'Изменить' }).click();
  const edit = dialog.locator('.cookie-edit');
  expect(await edit.getByRole('checkbox', { name: 'и поддомены' }).isChecked()).toBe(true);
  await edit.getByPlaceholder('домен').fill('www.shop.test');
  await edit.getByPlaceholder('значение').press('Enter');
  await expect.poll(() => domains(app)).toEqual(['api.shop.test', 'shop.test', 'www.shop.test']);
  expect(await names(app, 'shop.test')).toEqual(['cart']);
  const [[old, edited]] = await app.calls('CookieUpdate');
  expect(old).toMatchObject({ name: 'theme', domain: 'shop.test' });
  expect(edited).toMatchObject({ name: 'theme', domain: 'www.shop.test', value: 'dark', secure: true });
  expect(await app.calls('CookieSave')).toEqual([]);

  // A new cookie needs a domain and a name; it starts at "/" for the exact host.
  await dialog.getByRole('button', { name: 'Добавить' }).click();
  expect(await edit.getByPlaceholder('/').inputValue()).toBe('/');
  await edit.getByPlaceholder('имя', { exact: true }).fill('lang');
  await edit.getByRole('button', { name: 'Сохранить' }).click();
  await expect.poll(() => toasts(app)).toContain('Укажите домен и имя cookie');
  await edit.getByPlaceholder('домен').fill('shop.test');
  await edit.getByPlaceholder('значение').fill('ky');
  await edit.getByRole('button', { name: 'Сохранить' }).click();
  await expect.poll(() => names(app, 'shop.test')).toEqual(['cart', 'lang']);
  expect((await app.calls('CookieSave'))[0][0]).toMatchObject({ name: 'lang', value: 'ky', domain: 'shop.test', path: '/', hostOnly: true });

  // One cookie goes without a question; a domain and the whole jar ask first.
  await dialog.locator('.cookie-row[data-name="cart"]').getByRole('button', { name: 'Удалить' }).click();
  await expect.poll(() => names(app, 'shop.test')).toEqual(['lang']);
  await dialog.locator('.cookie-domain[data-domain="api.shop.test"]').getByRole('button', { name: 'Удалить cookies домена' }).click();
  expect(await app.dialog().locator('.confirm-message').innerText()).toBe('Удалить все cookies домена api.shop.test?');
  await app.dialog().getByRole('button', { name: 'Удалить' }).click();
  await expect.poll(() => domains(app)).toEqual(['shop.test', 'www.shop.test']);
  await app.dialog().getByRole('button', { name: 'Удалить все' }).click();
  await app.dialog().getByRole('button', { name: 'Удалить' }).click();
  await app.dialog().getByText('Cookies нет').waitFor();
  expect(await app.calls('CookieDelete')).toEqual([
    ['shop.test', '/cart', 'cart'],
    ['api.shop.test', '', ''],
    ['', '', ''],
  ]);
  expect(await app.dialog().getByRole('button', { name: 'Удалить все' }).count()).toBe(0);
  await page.keyboard.press('Escape');
  expect(app.errors).toEqual([]);
});

const claude = (app: AppPage) => app.dialog().locator('.agent-code pre').allInnerTexts();

test('agents inside a repository: the personal command, then the team mode writes .mcp.json and Git refreshes', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await page.locator('.status-bar').getByRole('button', { name: 'ИИ-агенты' }).click();
  const dialog = app.dialog();
  await expect.poll(() => claude(app)).toEqual(['claude mcp add corvane -s user -- /opt/Corvane/corvane mcp']);
  await dialog.locator('.agent-copy').click();
  await dialog.locator('.agent-copy.copied').waitFor();
  await dialog.locator('.agent-copy:not(.copied)').waitFor({ timeout: 3000 });

  await dialog.getByText('Для команды: эта коллекция').click();
  await shot(app, 'agents');
  expect(await claude(app)).toEqual(['claude mcp add corvane -s project -- corvane-cli mcp demo']);
  const gitReads = (await app.calls('GitState')).length;
  await dialog.getByRole('button', { name: 'Добавить в .mcp.json' }).click();
  await expect.poll(() => toasts(app)).toContain('Сохранено: /home/user/.config/corvane/.mcp.json');
  await dialog.getByRole('button', { name: 'Обновить .mcp.json' }).waitFor();
  await dialog.getByText('Сервер corvane уже есть в .mcp.json.').waitFor();
  expect((await app.calls('AgentSetup')).length).toBe(2);
  await expect.poll(async () => (await app.calls('GitState')).length).toBeGreaterThan(gitReads);
  expect(await dialog.getByText('corvane-cli не найден').count()).toBe(0);
  expect(app.errors).toEqual([]);
});

test('agents outside a repository: no .mcp.json button, no project scope, a spaced folder quoted; a failure shows inside', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await page.evaluate(() => Object.assign(window.__standinDialogs!.agents, { collection: '/home/user/My APIs/shop', repoRoot: '', prefix: '', cli: '', app: '' }));
  await page.locator('.status-bar').getByRole('button', { name: 'ИИ-агенты' }).click();
  const dialog = app.dialog();
  await expect.poll(() => claude(app)).toEqual(['claude mcp add corvane -s user -- corvane-cli mcp']);
  await dialog.getByText('Для команды: эта коллекция').click();
  await dialog.getByText('corvane-cli не найден на этом компьютере. Установите его:').waitFor();
  const codes = await claude(app);
  expect(codes[1]).toBe('claude mcp add corvane -- corvane-cli mcp "/home/user/My APIs/shop"');
  expect(await dialog.getByRole('button', { name: /\.mcp\.json/ }).count()).toBe(0);
  expect(await dialog.getByText('Команда:').count()).toBe(1);
  await dialog.getByRole('tab', { name: 'Codex' }).click();
  expect((await claude(app))[1]).toBe('codex mcp add corvane -- corvane-cli mcp "/home/user/My APIs/shop"');
  await dialog.getByRole('tab', { name: 'VS Code' }).click();
  expect(JSON.parse((await claude(app))[1])).toEqual({ servers: { corvane: { type: 'stdio', command: 'corvane-cli', args: ['mcp', '/home/user/My APIs/shop'] } } });
  await page.keyboard.press('Escape');

  await page.evaluate(() => window.__standin!.override('AgentSetup', () => { throw 'коллекция не открыта'; }));
  await page.locator('.status-bar').getByRole('button', { name: 'ИИ-агенты' }).click();
  await expect.poll(() => app.dialog().locator('.agents-error').innerText()).toBe('коллекция не открыта');
  expect(app.errors).toEqual([]);
});
