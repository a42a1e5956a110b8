import { expect, test } from 'vitest';
import { openApp } from './harness';

test('two close requests with unsaved tabs show one Exit confirmation; leaving without saving quits', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await app.emit('app:close-requested', 0);
  await expect.poll(() => app.calls('Quit')).toHaveLength(1);

  await app.row('users/list-users.yaml').click();
  await page.locator('#request-address').fill('/edited');
  await app.emit('app:close-requested', 1);
  await app.emit('app:close-requested', 1);
  await expect.poll(() => app.dialog().locator('.dialog-title').innerText()).toBe('Выход');
  expect(await page.locator('.dialog-layer').count()).toBe(1);
  expect(await app.dialog().locator('.confirm-message').innerText()).toBe('1 вкладка не сохранена. Сохранить перед выходом?');
  await app.dialog().getByRole('button', { name: 'Выйти без сохранения' }).click();
  await expect.poll(() => app.calls('Quit')).toHaveLength(2);
  expect(await app.calls('SaveRequest')).toEqual([]);
  expect(app.errors).toEqual([]);
});

test('the update banner shows its notes as text and opens the download page', async () => {
  const app = await openApp();
  const { page } = app;
  const notes = 'Faster tree.\n<img src=x onerror="window.hacked=1"><b>bold</b>';
  await app.emit('update:available', { available: true, current: '0.12.0', version: '0.13.0', notes, canInstall: false });
  const banner = page.locator('.update-banner');
  await expect.poll(() => banner.locator('.update-title').innerText()).toBe('Доступна версия 0.13.0');
  expect(await banner.locator('.update-current').innerText()).toBe('Сейчас установлена 0.12.0');
  expect(await banner.locator('.update-notes').innerText()).toBe(notes);
  expect(await banner.locator('.update-notes img, .update-notes b').count()).toBe(0);
  expect(await page.evaluate(() => (window as unknown as { hacked?: number }).hacked)).toBeUndefined();

  await banner.getByRole('button', { name: 'Позже' }).click();
  await expect.poll(() => banner.count()).toBe(0);
  await page.evaluate(() =>
    window.dispatchEvent(new CustomEvent('corvane:update', { detail: { available: true, current: '0.12.0', version: '0.13.1', notes: '', canInstall: false } })),
  );
  await expect.poll(() => banner.locator('.update-title').innerText()).toBe('Доступна версия 0.13.1');
  await banner.getByRole('button', { name: 'Открыть страницу загрузки' }).click();
  await expect.poll(() => app.calls('InstallUpdate')).toEqual([[false]]);
  await expect.poll(() => banner.count()).toBe(0);
  expect(app.errors).toEqual([]);
});

test('ru → en → ky without a reload: the open tab and the dialog stay, English has no Cyrillic', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await app.row('users/get-user.yaml').click();
  await page.locator('#request-address').fill('{{baseUrl}}/users/:id?x=1');
  await page.evaluate(() => {
    (window as unknown as { marker: number }).marker = 1;
  });
  await page.keyboard.press('Control+Comma');
  const language = app.dialog().getByRole('combobox', { name: 'Язык' });
  await language.selectOption('en');
  await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe('en');
  expect(await app.calls('SetLanguage')).toEqual([['en']]);
  expect(await page.evaluate(() => (window as unknown as { marker?: number }).marker)).toBe(1);
  expect(await page.locator('#request-address').inputValue()).toBe('{{baseUrl}}/users/:id?x=1');
  expect(await app.dialog().locator('.dialog-title').innerText()).toBe('Settings');
  const cyrillic = /\p{Script=Cyrillic}/u;
  await page.keyboard.press('Escape');
  await page.keyboard.press('F1');
  const english = await page.locator('body').innerText();
  expect(english.match(/.*\p{Script=Cyrillic}.*/gu) ?? []).toEqual([]);
  expect(english).toContain('Keyboard Shortcuts');
  await page.keyboard.press('Escape');

  await page.keyboard.press('Control+Comma');
  await app.dialog().getByRole('combobox', { name: 'Language' }).selectOption('ky');
  await expect.poll(() => page.getByRole('tab', { name: 'Сурамдар' }).count()).toBe(1);
  expect(await page.locator('#request-address').inputValue()).toBe('{{baseUrl}}/users/:id?x=1');
  expect(cyrillic.test(await page.locator('body').innerText())).toBe(true);
  expect(app.errors).toEqual([]);
});

test('the content policy runs no inline script and fetches nothing from elsewhere', async () => {
  const app = await openApp();
  const { page } = app;
  const outcome = await page.evaluate(async () => {
    const script = document.createElement('script');
    script.textContent = 'window.inlineRan = true';
    document.body.appendChild(script);
    await new Promise((resolve) => setTimeout(resolve, 50));
    const fetched = await fetch('http://127.0.0.2:9/').then(
      () => 'fetched',
      () => 'refused',
    );
    return { ran: (window as unknown as { inlineRan?: boolean }).inlineRan ?? false, fetched };
  });
  expect(outcome).toEqual({ ran: false, fetched: 'refused' });
  expect(app.errors.filter((e) => e.includes('Content Security Policy')).length).toBeGreaterThanOrEqual(2);
});
