// The response viewer over the stand-in's records: body modes and previews, sections, failures,
// saving the body and saving as an example, and the language switch.

import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { expect, inject, test } from 'vitest';
import { openApp, type AppPage } from './harness';
import { sendFixture } from './responseHelpers';

const dir = inject('screenshots');
mkdirSync(dir, { recursive: true });

const tabOf = (app: AppPage, name: string | RegExp) => app.page.locator('.response-tabs').getByRole('tab', { name });
const mode = (app: AppPage, name: string) => app.page.locator('.body-modes').getByRole('tab', { name, exact: true });

test('body modes: formatted JSON, the tree with its paths and steps, empty 204, image, zip in hex saved to a file', async () => {
  const app = await openApp({ sendMs: 5 });
  const { page } = app;
  await app.openDemo();
  await sendFixture(app, 'users', '.response-status[data-status="200"]');
  expect(await page.locator('.response-status').getAttribute('title')).toBe('Успешно');
  expect(await page.locator('.response-tabs').innerText()).toMatch(/Тело\s+Заголовки\s*6\s+Cookies\s*2\s+Тесты\s*2\/4\s+Консоль\s*5\s+Контракт\s+Запрос\s+Время/);
  expect(await page.locator('.contract-badge').innerText()).toBe('OpenAPI ✓');
  await expect.poll(() => page.locator('.body-content[data-mode="pretty"]').innerText()).toContain('"first-name": "Leanne"');
  await page.screenshot({ path: join(dir, 'response-pretty.png') });
  await page.locator('.body-content').click();
  await page.keyboard.press('Control+KeyF');
  await expect.poll(() => page.locator('.cm-search, .large-search').count()).toBeGreaterThan(0);
  await page.keyboard.press('Escape');

  await mode(app, 'Дерево').click();
  const key = page.locator('.tree-line[data-path=\'$[0]["first-name"]\']');
  await key.hover();
  await key.locator('.tree-path').click();
  await expect.poll(() => page.locator('.toast').last().innerText()).toContain('Путь скопирован: $[0]["first-name"]');
  expect(await page.locator('.tree-line[data-path="$[0].id"]').count()).toBe(1);
  await page.screenshot({ path: join(dir, 'response-tree.png') });
  // Deeper nodes start closed.
  expect(await page.locator('.tree-line[data-path="$[0].tags"] .tree-chevron').getAttribute('aria-expanded')).toBe('false');

  await sendFixture(app, 'members', '.json-tree, .body-content');
  await mode(app, 'Дерево').click();
  await expect.poll(() => page.locator('.tree-line[data-path="$.small"] .tree-chevron').getAttribute('aria-expanded')).toBe('true');
  await page.locator('.json-tree').evaluate((el) => el.scrollTo(0, el.scrollHeight));
  expect(await page.locator('.tree-line[data-path="$.large"] .tree-chevron').getAttribute('aria-expanded')).toBe('false');

  await sendFixture(app, 'array250');
  await mode(app, 'Дерево').click();
  const tree = page.locator('.json-tree');
  await tree.locator('.tree-line').first().waitFor();
  const bottom = () => tree.evaluate((el) => el.scrollTo(0, el.scrollHeight));
  await bottom();
  await page.getByRole('button', { name: 'Показать ещё (150 осталось)' }).click();
  await bottom();
  await page.locator('.tree-line[data-path="$[249]"]').waitFor();
  expect(await page.getByRole('button', { name: /Показать ещё/ }).count()).toBe(0);

  await sendFixture(app, 'no-content', '.response-empty-body');
  expect(await page.locator('.response-empty-body').innerText()).toBe('Пустое тело ответа\nСервер ответил 204 No Content.');

  await sendFixture(app, 'png', '.response-media img');
  expect(await page.locator('.response-media img').getAttribute('src')).toMatch(/^data:image\/png;base64,iVBOR/);
  expect(await page.locator('.body-modes').innerText()).toBe('Просмотр\nHex');
  await page.screenshot({ path: join(dir, 'response-image.png') });

  await sendFixture(app, 'zip', '.hex-view');
  const rows = await page.locator('.hex-line').allInnerTexts();
  expect(rows).toHaveLength(3);
  expect(rows[0]).toBe('00000000  50 4b 03 04 14 00 00 00  08 00 68 65 6c 6c 6f 2e  PK........hello.');
  expect(rows[2]).toMatch(/^00000020  21 00 ff +!\.\.$/);
  expect(rows[2].length).toBe(rows[0].length - 13);
  await page.screenshot({ path: join(dir, 'response-hex.png') });
  await page.getByRole('button', { name: 'Сохранить в файл' }).click();
  const [[file, body, encoding]] = await app.waitForCall('SaveResponseBody');
  expect([file, encoding]).toEqual(['zip.zip', 'base64']);
  expect(body).toMatch(/^UEsDBBQ/);
  await expect.poll(() => page.locator('.toast').last().innerText()).toContain('Сохранено: /home/user/Downloads/zip.zip');
  expect(app.errors).toEqual([]);
});

test('an HTML preview runs no script and cannot reach the bridge; SVG shows as an image', async () => {
  const app = await openApp({ sendMs: 5 });
  const { page } = app;
  await app.openDemo();
  await sendFixture(app, 'html');
  expect(await page.locator('.body-content').getAttribute('data-mode')).toBe('raw');
  await mode(app, 'Просмотр').click();
  const frame = page.locator('iframe.response-frame');
  await frame.waitFor();
  expect(await frame.getAttribute('sandbox')).toBe('');
  expect(await frame.getAttribute('src')).toBeNull();
  await expect.poll(() => page.frameLocator('iframe.response-frame').locator('#t').innerText()).toBe('Hello from the server');
  await page.waitForTimeout(300);
  expect(await page.evaluate(() => (window as unknown as { __previewRan?: boolean }).__previewRan)).toBeUndefined();
  expect(await app.calls('Quit')).toEqual([]);
  expect(await page.frameLocator('iframe.response-frame').locator('title').count()).toBe(0);

  await sendFixture(app, 'svg');
  await mode(app, 'Просмотр').click();
  const img = page.locator('.response-media img');
  expect(await img.getAttribute('src')).toMatch(/^data:image\/svg\+xml;charset=utf-8,/);
  expect(await page.locator('.body-content iframe, .body-content object').count()).toBe(0);
  // The sandboxed frame reports its blocked script as a console error; nothing else may fail.
  expect(app.errors.filter((e) => !/sandboxed|allow-scripts/.test(e))).toEqual([]);
});

test('failures, cancelling, contract problems, script errors, reused connections', async () => {
  const app = await openApp({ sendMs: 5 });
  const { page } = app;
  await app.openDemo();
  await sendFixture(app, 'failed', '.response-viewer .alert');
  const alert = page.locator('.response-viewer .alert');
  expect(await alert.innerText()).toContain('Запрос не выполнен\ndial tcp: connection refused');
  await alert.getByRole('button', { name: 'Подробности' }).click();
  expect(await page.locator('.response-error-detail').innerText()).toContain('after 3 attempts');
  expect(await page.locator('.response-facts').count()).toBe(0);
  await tabOf(app, /Консоль/).click();
  expect(await page.locator('.script-line').innerText()).toBe('before send');

  await sendFixture(app, 'cancelled', '.response-state');
  expect(await page.locator('.response-state').innerText()).toContain('Запрос отменён');
  await page.getByRole('button', { name: 'Отправить снова' }).waitFor();

  await sendFixture(app, 'contract', '.contract-badge');
  expect(await page.locator('.contract-badge').innerText()).toBe('OpenAPI: 2 проблемы');
  await page.locator('.contract-badge').click();
  expect(await page.locator('.contract-problem.error').count()).toBe(2);
  expect(await page.locator('.contract-problem.warning .contract-message').innerText()).toBe('property is not in the schema');
  await sendFixture(app, 'spec-error', '.contract-badge');
  expect(await page.locator('.contract-badge').innerText()).toBe('OpenAPI: ошибка спецификации');
  await sendFixture(app, 'unlisted', '.contract-badge');
  expect(await page.locator('.contract-badge').innerText()).toBe('нет в спецификации');

  await sendFixture(app, 'script-errors', '.script-error-bar');
  expect(await page.locator('.script-error-bar').innerText()).toContain('ReferenceError: usr is not defined');
  await page.locator('.script-error-bar').click();
  expect(await page.locator('.response-viewer').getAttribute('data-section')).toBe('console');
  expect(await page.locator('.script-error').innerText()).toContain('at post-response:2');

  await sendFixture(app, 'reused');
  await tabOf(app, 'Время').click();
  expect(await page.locator('.timing').innerText()).toContain('Соединение переиспользовано');
  await sendFixture(app, 'users');
  await tabOf(app, /Тесты/).click();
  expect(await page.locator('.test-summary').innerText()).toMatch(/Пройдено 2\s+Упало 1/);
  await page.screenshot({ path: join(dir, 'response-tests.png') });
  await tabOf(app, 'Время').click();
  await page.screenshot({ path: join(dir, 'response-timing.png') });
  expect(app.errors).toEqual([]);
});

test('a response of exactly 5 MiB becomes an example, one byte more does not', async () => {
  const app = await openApp({ sendMs: 5 });
  const { page } = app;
  await app.openDemo();
  await sendFixture(app, 'five-mib-plus', '.response-facts');
  await page.getByRole('button', { name: /^(В примеры|Сохранить ответ как пример)/ }).click();
  await expect.poll(() => page.locator('.toast').last().innerText()).toContain('Ответ слишком большой для примера (больше 5 МБ)');
  expect(await app.calls('SaveRequest')).toEqual([]);

  await sendFixture(app, 'five-mib', '.response-facts');
  await page.getByRole('button', { name: /^(В примеры|Сохранить ответ как пример)/ }).click();
  const [[saved]] = await app.waitForCall('SaveRequest');
  const examples = (saved as { examples: { name: string; body: string; headers: { name: string }[] }[] }).examples;
  expect(examples.at(-1)!.name).toBe('200 OK');
  expect(examples.at(-1)!.body).toHaveLength(5242880);
  expect(examples.at(-1)!.headers.map((h) => h.name)).toEqual(['Content-Type']);
  await page.locator('[data-view-kind="example"]').waitFor();
  await expect.poll(() => page.locator('.toast').last().innerText()).toContain('Пример сохранён');
  expect(app.errors).toEqual([]);
});

test('languages switch without reload: ru, en, ky', async () => {
  const app = await openApp({ sendMs: 5 });
  const { page } = app;
  await app.openDemo();
  await sendFixture(app, 'users', '.response-status');
  await page.keyboard.press('Control+Comma');
  await app.dialog().getByRole('combobox', { name: 'Язык' }).selectOption('en');
  await page.keyboard.press('Escape');
  await expect.poll(() => page.locator('.response-tabs').innerText()).toMatch(/Body\s+Headers/);
  expect(await page.locator('.response-status').getAttribute('title')).toBe('OK');
  const english = await page.locator('.response-viewer').innerText();
  expect(english.match(/.*\p{Script=Cyrillic}.*/gu) ?? []).toEqual([]);
  await page.keyboard.press('Control+Comma');
  await app.dialog().getByRole('combobox', { name: 'Language' }).selectOption('ky');
  await page.keyboard.press('Escape');
  await expect.poll(() => page.locator('.body-modes').innerText()).toContain('Дарак');
  expect(app.errors).toEqual([]);
});
