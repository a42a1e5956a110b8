import { expect, test } from 'vitest';
import { openApp } from './harness';

test('stacked dialogs: Escape closes only the top one, and the lower one becomes active', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await page.getByRole('button', { name: 'Новая папка' }).click();
  const field = page.locator('.dialog-layer.active input');
  await expect.poll(() => field.inputValue()).toBe('Новая папка');
  await expect.poll(() => page.evaluate(() => (document.activeElement as HTMLInputElement).selectionEnd)).toBe('Новая папка'.length);
  await page.keyboard.press('F1');
  await expect.poll(() => app.dialog().locator('.dialog-title').innerText()).toBe('Сочетания клавиш');
  expect(await page.locator('.dialog-layer').count()).toBe(2);
  expect(await page.locator('.dialog-layer.active').count()).toBe(1);

  await page.keyboard.press('Escape');
  await expect.poll(() => app.dialog().locator('.dialog-title').innerText()).toBe('Новая папка');
  await expect.poll(() => page.evaluate(() => document.activeElement?.tagName)).toBe('INPUT');

  // A prompt with only spaces cannot be confirmed.
  await field.fill('   ');
  expect(await app.dialog().getByRole('button', { name: 'Создать' }).isDisabled()).toBe(true);
  await page.keyboard.press('Enter');
  expect(await page.locator('.dialog-layer').count()).toBe(1);
  await field.fill('  Admin ');
  await page.keyboard.press('Enter');
  const [[parent, name]] = await app.waitForCall('CreateFolder');
  expect([parent, name]).toEqual(['', 'Admin']);
  await app.row('admin').waitFor();
  expect(await page.locator('.dialog-layer').count()).toBe(0);
  expect(app.errors).toEqual([]);
});

test('Enter on a dangerous confirmation cancels; the backdrop closes a dialog', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await app.row('users/list-users.yaml').click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Удалить' }).click();
  await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe('Отмена');
  await page.keyboard.press('Enter');
  await expect.poll(() => page.locator('.dialog-layer').count()).toBe(0);
  expect(await app.calls('Delete')).toEqual([]);
  await expect.poll(() => page.evaluate(() => document.activeElement?.closest('.tree-list') !== null || document.activeElement === document.body)).toBe(true);

  await page.keyboard.press('F1');
  await page.locator('.dialog-layer.active').click({ position: { x: 10, y: 10 } });
  await expect.poll(() => page.locator('.dialog-layer').count()).toBe(0);
  expect(app.errors).toEqual([]);
});

test('the context menu: arrow keys move over enabled items, Enter runs one, Escape closes', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await app.row('users').click({ button: 'right' });
  const menu = page.locator('.context-menu');
  await menu.waitFor();
  await page.keyboard.press('ArrowDown');
  await expect.poll(() => menu.locator('.menu-item.highlight').innerText()).toBe('Новый запрос');
  await page.keyboard.press('ArrowUp');
  await expect.poll(() => menu.locator('.menu-item.highlight .menu-label').innerText()).toBe('Удалить');
  await page.keyboard.press('Escape');
  await expect.poll(() => menu.count()).toBe(0);

  await app.row('users/list-users.yaml').click({ button: 'right' });
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await expect.poll(() => menu.locator('.menu-item.highlight .menu-label').innerText()).toBe('Копировать как cURL');
  await page.keyboard.press('Enter');
  await app.waitForCall('CopyAsCurl');
  await page.getByText('cURL скопирован').waitFor();
  expect(app.errors).toEqual([]);
});

test('Shift+Tab stays inside a dialog, also as WebKitGTK names it', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await page.getByRole('button', { name: 'Новая папка' }).click();
  await expect.poll(() => page.evaluate(() => document.activeElement?.tagName)).toBe('INPUT');
  const focused = () =>
    page.evaluate(() => {
      const el = document.activeElement as HTMLElement | null;
      if (!el?.closest('.dialog-layer.active')) return 'outside';
      return el.tagName === 'INPUT' ? 'input' : el.getAttribute('aria-label') || el.textContent || el.tagName;
    });
  // WebKitGTK reports Shift+Tab with the key "Unidentified": the trap must still move focus backwards.
  const seen: string[] = [];
  for (let i = 0; i < 5; i++) {
    const before = await focused();
    await app.chord('Tab', 'Unidentified', { shift: true });
    await expect.poll(focused).not.toBe(before);
    seen.push(await focused());
  }
  expect(seen).not.toContain('outside');
  expect(seen).toContain('Создать');
  expect(seen).toContain('input');
  expect(app.errors).toEqual([]);
});
