// The example editor and the response comparison over the stand-in.

import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { expect, inject, test } from 'vitest';
import { openApp, type AppPage } from './harness';
import { sendFixture } from './responseHelpers';

const dir = inject('screenshots');
mkdirSync(dir, { recursive: true });

/** Gives a demo request examples in the stand-in before the collection opens. */
async function seedExamples(app: AppPage, path: string, examples: unknown[]): Promise<void> {
  await app.page.evaluate(
    ([p, list]) => {
      for (const c of window.__standin!.state.collections.values()) {
        const r = c.requests.get(p as string);
        if (r) r.examples = list as never;
      }
    },
    [path, examples] as const,
  );
}

const savesOf = async (app: AppPage, path: string) => (await app.calls('SaveRequest')).filter(([r]) => (r as { relPath: string }).relPath === path);

test('the editor saves once 600 ms after typing, shows a PNG without an edit mode, and leaves with Escape', async () => {
  const app = await openApp({ sendMs: 5 });
  const { page } = app;
  await app.openDemo();
  await sendFixture(app, 'png', '.response-facts');
  await page.getByRole('button', { name: /^(В примеры|Сохранить ответ как пример)/ }).click();
  await page.locator('[data-view-kind="example"]').waitFor();
  await app.waitForCall('SaveRequest');
  const editor = page.locator('.example-editor');
  await editor.locator('.example-image img').waitFor();
  expect(await editor.getByRole('button', { name: 'Изменить' }).count()).toBe(0);
  await page.screenshot({ path: join(dir, 'example-editor.png') });

  const before = (await savesOf(app, 'users/list-users.yaml')).length;
  const name = editor.getByRole('textbox', { name: 'Название примера' });
  await name.click();
  await name.press('End');
  await page.keyboard.type(' logo', { delay: 60 });
  expect(await savesOf(app, 'users/list-users.yaml')).toHaveLength(before);
  expect(await editor.locator('.example-save').innerText()).toBe('Сохранение…');
  await expect.poll(() => editor.locator('.example-save').innerText()).toBe('Сохранено');
  const saves = await savesOf(app, 'users/list-users.yaml');
  expect(saves).toHaveLength(before + 1);
  expect((saves.at(-1)![0] as { examples: { name: string }[] }).examples.at(-1)!.name).toBe('200 OK logo');

  await page.locator('.example-status').click();
  await page.keyboard.press('Escape');
  await expect.poll(() => page.locator('[data-view-kind="example"]').count()).toBe(0);
  expect(app.errors).toEqual([]);
});

test('pending edits are dropped without a write when the request is deleted; a failed save stays unsaved', async () => {
  const app = await openApp({ sendMs: 5 });
  const { page } = app;
  await seedExamples(app, 'users/get-user.yaml', [{ name: 'Old', status: 200, headers: [], body: '{"id":1}' }]);
  await app.openDemo();
  await app.row('users/get-user.yaml').click();
  await app.row('users/get-user.yaml').locator('.examples-toggle').click();
  await app.row('users/get-user.yaml#0').click();
  const editor = page.locator('.example-editor');
  await editor.getByRole('button', { name: 'Взять из текущего запроса' }).click();
  const [[stored]] = await app.waitForCall('SaveRequest');
  expect((stored as { examples: { request: unknown }[] }).examples[0].request).toMatchObject({ method: 'GET', url: '{{baseUrl}}/users/:id' });
  await expect.poll(() => editor.locator('.example-save').innerText()).toBe('Сохранено');

  // A save that fails: the mark never says saved, and the next edit saves the example whole.
  await page.evaluate(() => {
    const s = window.__standin!;
    (window as unknown as { __save: unknown }).__save = s.handlers.SaveRequest;
    s.override('SaveRequest', () => {
      throw 'disk full';
    });
  });
  await editor.getByRole('textbox', { name: 'Название примера' }).fill('Broken');
  await expect.poll(() => page.locator('.toast').last().innerText()).toContain('disk full');
  await page.waitForTimeout(200);
  expect(await editor.locator('.example-save').innerText()).not.toBe('Сохранено');

  await page.evaluate(() => window.__standin!.override('SaveRequest', (window as unknown as { __save: never }).__save));
  await app.row('users/get-user.yaml').click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Удалить' }).click();
  await app.dialog().getByRole('button', { name: 'Удалить' }).waitFor();
  const writes = (await app.calls('SaveRequest')).length;
  const reads = async () => (await app.calls('GetRequest')).filter(([p]) => p === 'users/get-user.yaml').length;
  const readsBefore = await reads();
  // The edit and the confirmation in one step, well inside the save delay however slow the machine.
  await page.evaluate(() => {
    const field = document.querySelector<HTMLInputElement>('input[aria-label="Название примера"]')!;
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, 'Pending');
    field.dispatchEvent(new Event('input', { bubbles: true }));
    const buttons = document.querySelectorAll<HTMLButtonElement>('.dialog-layer.active .dialog button');
    [...buttons].find((b) => b.textContent === 'Удалить')!.click();
  });
  await app.waitForCall('Delete');
  await page.waitForTimeout(900);
  expect(await app.calls('SaveRequest')).toHaveLength(writes);
  // Not even tried: a save would read the file first.
  expect(await reads()).toBe(readsBefore);
  expect(app.errors).toEqual([]);
});

test('comparison: reordered members match, Date is ignored, [1,2] against [1,2,3] adds $[2]', async () => {
  const app = await openApp({ sendMs: 5 });
  const { page } = app;
  await seedExamples(app, 'users/list-users.yaml', [
    { name: 'Short', status: 200, headers: [{ name: 'Content-Type', value: 'application/json' }, { name: 'Date', value: 'Sun, 01 Jan 2026 00:00:00 GMT' }], body: '[1,2]' },
  ]);
  await app.openDemo();
  const answer = (members: string, date: string) =>
    page.evaluate(
      ([body, d]) =>
        window.__standin!.override('Send', () => ({
          status: 200,
          statusText: 'OK',
          headers: [{ name: 'Content-Type', value: 'application/json' }, { name: 'Date', value: d }],
          body,
          bodyEncoding: 'utf8',
          contentType: 'application/json',
          size: body.length,
          timings: { total: 5 },
        })),
      [members, date] as const,
    );
  await answer('{"a":1,"b":{"x":1,"y":2}}', 'Mon, 04 May 2026 10:00:00 GMT');
  await sendFixture(app, 'ignored', '.response-status');
  await answer('{"b":{"y":2,"x":1},"a":1}', 'Mon, 04 May 2026 10:00:07 GMT');
  await sendFixture(app, 'ignored', '.response-status');
  await page.getByRole('button', { name: /^Сравнить/ }).click();
  const dialog = app.dialog();
  await dialog.locator('.cm-mergeView, .cm-merge-a, .cm-editor').first().waitFor();
  const summary = dialog.locator('.compare-summary');
  await expect.poll(() => summary.innerText()).toContain('Тело совпадает');
  expect(await summary.innerText()).toContain('Заголовки совпадают');
  await dialog.getByRole('checkbox', { name: 'Без служебных заголовков' }).uncheck();
  await expect.poll(() => summary.innerText()).toContain('Заголовки: 1 отличие');
  await page.screenshot({ path: join(dir, 'comparison.png') });

  const choice = dialog.getByRole('combobox', { name: 'С чем сравнить' });
  const options = await choice.locator('option').allInnerTexts();
  expect(options[0]).toMatch(/^Предыдущий ответ \(\d\d:\d\d(:\d\d)?\) · 200$/);
  expect(options.at(-1)).toBe('Пример «Short» · 200');
  await choice.selectOption({ index: options.length - 1 });
  await page.keyboard.press('Escape');

  await answer('[1,2,3]', 'x');
  await sendFixture(app, 'ignored', '.response-status');
  await page.getByRole('button', { name: /^Сравнить/ }).click();
  await choice.selectOption({ label: 'Пример «Short» · 200' });
  await expect.poll(() => summary.innerText()).toContain('Тело: 1 отличие');
  expect(await dialog.locator('.compare-differences').innerText()).toMatch(/\+\s*\$\[2\]\s*3/);
  expect(app.errors).toEqual([]);
});
