// The program settings: language and theme at once, saving in its order, network settings
// normalised, server certificate chains and trusting, the about tab's update check.

import { expect, test } from 'vitest';
import { shot, toasts } from './areakit';
import { openApp, type AppPage } from './harness';

const open = async (app: AppPage, tab?: string) => {
  await app.page.keyboard.press('Control+Comma');
  await app.dialog().locator('[data-dialog-kind="appSettings"]').waitFor();
  if (tab) await app.dialog().getByRole('tab', { name: tab }).click();
};

test('language applies at once and survives cancel; edits outlive a language change; save stores in order', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await open(app);
  await shot(app, 'app-settings-general');
  await app.dialog().getByRole('combobox', { name: 'Язык' }).selectOption('en');
  await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe('en');
  expect(await app.dialog().locator('.dialog-title').innerText()).toBe('Settings');
  expect(await app.dialog().locator('.dialog-footer').getByRole('button', { name: 'Close', exact: true }).count()).toBe(1);
  await page.keyboard.press('Escape');
  await expect.poll(() => page.locator('.dialog-layer').count()).toBe(0);
  expect(await app.calls('SetLanguage')).toEqual([['en']]);
  expect(await app.calls('SaveConfig')).toEqual([]);
  expect(await page.evaluate(() => document.documentElement.lang)).toBe('en');

  await open(app);
  const dialog = app.dialog();
  const timeout = dialog.getByRole('spinbutton', { name: 'Request time-out' });
  await timeout.fill('');
  await timeout.blur();
  expect(await timeout.inputValue()).toBe('1');
  await timeout.fill('45');
  await dialog.getByRole('checkbox', { name: 'Follow redirects (3xx)' }).uncheck();
  await dialog.getByRole('combobox', { name: 'Theme' }).selectOption('light');
  await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe('light');
  expect(await app.calls('SetTheme')).toEqual([['light']]);
  expect(await dialog.getByRole('button', { name: 'Cancel' }).count()).toBe(1);
  await dialog.getByRole('combobox', { name: 'Language' }).selectOption('ky');
  await expect.poll(() => app.dialog().locator('.dialog-title').innerText()).toBe('Жөндөөлөр');
  expect(await app.dialog().getByRole('spinbutton', { name: 'Сурамдын күтүү убактысы' }).inputValue()).toBe('45');
  await app.dialog().getByRole('button', { name: 'Сактоо' }).click();
  await expect.poll(() => page.locator('.dialog-layer').count()).toBe(0);
  const order = await page.evaluate(() => window.__standin!.calls.map((c) => c.method).filter((m) => ['SaveNetSettings', 'GetConfig', 'SaveConfig'].includes(m)));
  expect(order.slice(-3)).toEqual(['SaveNetSettings', 'GetConfig', 'SaveConfig']);
  expect((await app.calls('SaveConfig'))[0][0]).toMatchObject({ timeoutSec: 45, followRedirects: false, language: 'ky', theme: 'light' });
  await expect.poll(() => toasts(app)).toContain('Жөндөөлөр сакталды');
  expect(app.errors).toEqual([]);
});

test('certificates: chains trusted, self-signed alone and without a CA; trusting; a blank-host entry disappears on save', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await page.evaluate(() => {
    window.__standinSettings!.pick = { pfx: '  /home/user/certs/client.p12 ' };
  });
  await open(app, 'Сертификаты');
  const dialog = app.dialog();
  const address = dialog.getByRole('textbox', { name: 'Загрузить с сервера' });
  const chain = dialog.getByTestId('server-chain');
  expect(await dialog.getByRole('button', { name: 'Показать сертификаты' }).isDisabled()).toBe(true);

  await address.fill('trusted.test');
  await address.press('Enter');
  await expect.poll(() => chain.locator('.server-verdict').innerText()).toBe('Сервер уже доверенный.');
  expect(await chain.getByRole('button', { name: 'Доверять' }).count()).toBe(0);

  await address.fill('noca.test');
  await address.press('Enter');
  await chain.getByText('Сервер не прислал CA — запросите корневой сертификат у администратора и добавьте файлом.').waitFor();
  expect(await chain.getByRole('button', { name: 'Доверять' }).count()).toBe(0);

  await address.fill('corp.test');
  await dialog.getByRole('button', { name: 'Показать сертификаты' }).click();
  await expect.poll(() => chain.locator('.server-cert-role').allInnerTexts()).toEqual(['Сервер', 'Промежуточный CA', 'Корневой CA']);
  expect(await chain.getByRole('button', { name: 'Доверять' }).count()).toBe(2);

  await address.fill('self.test');
  await address.press('Enter');
  await expect.poll(() => chain.locator('.server-verdict').innerText()).toBe('Сейчас не доверяется: x509: certificate signed by unknown authority');
  expect(await chain.locator('.server-cert-meta').first().innerText()).toBe('выдан CN=self.test,O=Lab · до 31.03.2027');
  await shot(app, 'app-settings-certs');
  await chain.getByRole('button', { name: 'Доверять' }).click();
  await expect.poll(() => chain.locator('.server-verdict').innerText()).toBe('Сервер уже доверенный.');
  expect((await app.calls('TrustCertificate'))[0][1]).toBe('self.test');
  await expect.poll(() => toasts(app)).toContain('Сертификат добавлен в доверенные');
  const caPaths = () => dialog.locator('.ca-row input').evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value));
  expect(await caPaths()).toEqual(['/home/user/.config/corvane/certs/self-test-1a2b3c4d.pem']);
  // Trusting is stored at once: it is no edit waiting for "Save".
  expect(await dialog.locator('.dialog-footer').getByRole('button', { name: 'Закрыть' }).count()).toBe(1);

  await dialog.getByRole('button', { name: 'Добавить CA' }).click();
  await dialog.getByRole('button', { name: 'Добавить CA' }).click();
  await dialog.locator('.ca-row input').nth(2).fill('  /etc/ssl/corp.pem ');
  await dialog.getByRole('button', { name: 'Добавить сертификат' }).click();
  await dialog.getByRole('button', { name: 'Добавить сертификат' }).click();
  const second = dialog.locator('.client-cert').nth(1);
  await second.getByRole('textbox', { name: 'Хост' }).fill('api.corp.test');
  await second.getByRole('radio', { name: 'PFX / P12' }).click();
  await second.getByRole('button', { name: 'Выбрать файл…' }).click();
  await expect.poll(() => second.getByRole('textbox', { name: 'PFX / P12' }).inputValue()).toBe('  /home/user/certs/client.p12 ');
  await second.getByLabel('Пароль').fill('p4ss');
  await dialog.getByRole('button', { name: 'Проверить сертификаты и прокси' }).click();
  await dialog.locator('.ok-mark').waitFor();
  const normal = {
    caCerts: ['/home/user/.config/corvane/certs/self-test-1a2b3c4d.pem', '/etc/ssl/corp.pem'],
    clientCerts: [{ host: 'api.corp.test', certFile: '', keyFile: '', pfxFile: '/home/user/certs/client.p12', passphrase: 'p4ss' }],
  };
  expect((await app.calls('TestNetSettings'))[0][0]).toMatchObject(normal);
  await dialog.getByRole('button', { name: 'Сохранить' }).click();
  await expect.poll(() => page.locator('.dialog-layer').count()).toBe(0);
  expect((await app.calls('SaveNetSettings'))[0][0]).toMatchObject(normal);

  await open(app, 'Сертификаты');
  await expect.poll(() => app.dialog().locator('.client-cert').count()).toBe(1);
  await app.dialog().getByText('пароль сохранён', { exact: true }).waitFor();
  expect(await app.dialog().getByLabel('Пароль').getAttribute('placeholder')).toBe('пароль сохранён (введите, чтобы заменить)');
  expect(app.errors).toEqual([]);
});

test('network: a refused save keeps the dialog and its edits; about: the update check; the Git access tab; without the general settings the network ones still save', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await open(app, 'Сеть и прокси');
  const dialog = app.dialog();
  await dialog.getByRole('combobox', { name: 'Прокси' }).selectOption('manual');
  await dialog.getByRole('textbox', { name: 'Адрес прокси' }).fill('proxy corp 3128');
  await dialog.getByRole('checkbox', { name: 'Сохранять и отправлять cookies' }).uncheck();
  await shot(app, 'app-settings-network');
  await dialog.getByRole('button', { name: 'Сохранить' }).click();
  await expect.poll(() => toasts(app)).toContain('неверный адрес прокси: proxy corp 3128');
  expect(await app.calls('SaveConfig')).toEqual([]);
  expect(await dialog.getByRole('textbox', { name: 'Адрес прокси' }).inputValue()).toBe('proxy corp 3128');
  await page.keyboard.press('Escape');
  await app.dialog().getByRole('button', { name: 'Не сохранять' }).click();
  await expect.poll(() => page.locator('.dialog-layer').count()).toBe(0);

  await open(app, 'О программе');
  await app.dialog().getByText('0.12.0 · linux/amd64').waitFor();
  await shot(app, 'app-settings-about');
  await app.dialog().getByRole('button', { name: 'Проверить обновления' }).click();
  await expect.poll(() => toasts(app)).toContain('У вас последняя версия (0.12.0)');
  await page.evaluate(() =>
    window.__standin!.override('CheckForUpdates', () => ({ available: true, current: '0.12.0', version: '0.13.0', notes: 'Faster runs.', canInstall: false })),
  );
  await app.dialog().getByRole('button', { name: 'Проверить обновления' }).click();
  await expect.poll(() => page.locator('.update-banner .update-title').innerText()).toBe('Доступна версия 0.13.0');
  await expect.poll(() => page.locator('.dialog-layer').count()).toBe(0);

  await open(app, 'Доступ к Git');
  await app.dialog().getByText('Другие Git-серверы').waitFor();
  await shot(app, 'app-settings-git');
  await page.keyboard.press('Escape');
  await expect.poll(() => page.locator('.dialog-layer').count()).toBe(0);

  // The general settings did not load: the network ones are still saved, and nothing else is written.
  await page.evaluate(() => window.__standin!.override('GetConfig', () => { throw 'config.json: unexpected end of JSON input'; }));
  await open(app, 'Сеть и прокси');
  await expect.poll(() => toasts(app)).toContain('config.json: unexpected end of JSON input');
  await app.dialog().getByRole('checkbox', { name: 'Разрешить файлы вне папки коллекции' }).check();
  await app.dialog().getByRole('button', { name: 'Сохранить' }).click();
  await expect.poll(() => page.locator('.dialog-layer').count()).toBe(0);
  expect((await app.calls('SaveNetSettings')).at(-1)![0]).toMatchObject({ allowExternalFiles: true });
  expect(await app.calls('SaveConfig')).toEqual([]);
  expect(app.errors).toEqual([]);
});

test('in English these dialogs and the folder view hold no Cyrillic but the languages’ own names', async () => {
  const app = await openApp({ language: 'en' });
  const { page } = app;
  await app.openDemo();
  const cyrillic = async () => {
    const text = await page.locator('.dialog-layer.active .dialog, [data-view-kind="folder"]').first().innerText();
    return (text.match(/.*\p{Script=Cyrillic}.*/gu) ?? []).filter((line) => !/^(Русский|Кыргызча)$/.test(line.trim()));
  };
  for (const tab of ['General', 'Network & Proxy', 'Certificates', 'Git Access', 'About']) {
    if (tab === 'General') await open(app);
    else await app.dialog().getByRole('tab', { name: tab }).click();
    await app.dialog().getByRole('tab', { name: tab, selected: true }).waitFor();
    expect(await cyrillic(), tab).toEqual([]);
  }
  await page.keyboard.press('Escape');
  for (const [keys, kind] of [['Control+KeyE', 'envs']] as const) {
    await page.keyboard.press(keys);
    await app.dialog().locator(`[data-dialog-kind="${kind}"]`).waitFor();
    expect(await cyrillic(), kind).toEqual([]);
    await page.keyboard.press('Escape');
  }
  await page.locator('.sidebar-name').click();
  for (const tab of ['General', 'Variables', 'Authorization', 'Scripts', 'Style']) {
    await app.dialog().getByRole('tab', { name: tab }).click();
    expect(await cyrillic(), tab).toEqual([]);
  }
  await page.keyboard.press('Escape');
  await page.locator('.status-bar').getByRole('button', { name: 'AI agents' }).click();
  await app.dialog().locator('.agent-code').first().waitFor();
  expect(await cyrillic(), 'agents').toEqual([]);
  await page.keyboard.press('Escape');
  await page.locator('.sidebar-header').getByRole('button', { name: 'More' }).click();
  await page.getByRole('menuitem', { name: 'Cookies' }).click();
  await app.dialog().locator('.cookie-row').first().waitFor();
  expect(await cyrillic(), 'cookies').toEqual([]);
  await page.keyboard.press('Escape');
  await page.locator('.sidebar-header').getByRole('button', { name: 'More' }).click();
  await page.getByRole('menuitem', { name: 'Import…' }).click();
  await app.dialog().getByRole('radio', { name: /Paste Text/ }).click();
  await app.dialog().locator('textarea').fill('curl https://api.example.com');
  await app.dialog().getByRole('button', { name: 'Parse' }).click();
  await app.dialog().getByTestId('import-preview').waitFor();
  expect(await cyrillic(), 'import').toEqual([]);
  await page.keyboard.press('Escape');
  await app.row('users').click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Folder Settings' }).click();
  await page.locator('[data-view-kind="folder"]').waitFor();
  expect(await cyrillic(), 'folder').toEqual([]);
  expect(app.errors).toEqual([]);
});
