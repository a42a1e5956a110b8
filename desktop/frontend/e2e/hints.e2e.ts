// Variable hints in fields and editors, the keys inside editors and on tabs, and languages.

import { expect, test } from 'vitest';
import { openRequest as open, section } from './editorHelpers';
import { openApp } from './harness';

const DEMO = '/home/user/.config/corvane/demo';

test('variable hints in plain fields: completion inside {{base}}, the tooltip, never in a password field, secrets as dots', async () => {
  const app = await openApp();
  const { page } = app;
  await page.evaluate((demo) => {
    const c = window.__standin!.state.collections.get(demo)!;
    c.environments[0].variables!.push({ name: 'apiToken', value: 's3cr3t-value', secret: true });
  }, DEMO);
  await app.openDemo();
  await page.getByRole('combobox', { name: 'Окружение' }).selectOption('dev.yaml');
  await open(app, 'users/list-users.yaml');
  const address = page.locator('#request-address');

  // Completion in a plain field: baseUrl first, the whole placeholder replaced.
  await address.fill('{{bse}}/users');
  await address.evaluate((el: HTMLInputElement) => el.setSelectionRange(3, 3));
  await page.keyboard.type('a');
  const rows = page.locator('.var-complete-row .var-complete-name');
  await expect.poll(() => rows.first().innerText()).toBe('baseUrl');
  await page.keyboard.press('Enter');
  await expect.poll(() => address.inputValue()).toBe('{{baseUrl}}/users');
  expect(await page.locator('.var-complete').count()).toBe(0);
  expect(await address.evaluate((el: HTMLInputElement) => el.selectionStart)).toBe('{{baseUrl}}'.length);

  // Arrow keys move, Escape closes, Tab inserts; a secret shows dots.
  await address.press('End');
  await page.keyboard.type('/{{');
  await page.locator('.var-complete').waitFor();
  const api = page.locator('.var-complete-row', { hasText: 'apiToken' });
  expect(await api.locator('.var-complete-value').innerText()).toBe('••••••');
  await page.keyboard.press('ArrowDown');
  expect(await page.locator('.var-complete-row.on .var-complete-name').innerText()).toBe('apiToken');
  await page.keyboard.press('Escape');
  expect(await page.locator('.var-complete').count()).toBe(0);
  await page.keyboard.type('api');
  await page.keyboard.press('Tab');
  await expect.poll(() => address.inputValue()).toBe('{{baseUrl}}/users/{{apiToken}}');

  // The tooltip of a placeholder in the address.
  const box = (await address.boundingBox())!;
  await page.mouse.move(box.x + 30, box.y + box.height / 2);
  const tip = page.locator('.var-tip-float');
  await tip.waitFor();
  expect(await tip.locator('.var-tip-value').innerText()).toBe('https://jsonplaceholder.typicode.com');
  expect(await tip.locator('.var-tip-source').innerText()).toBe('коллекция');
  await page.mouse.move(0, 0);
  await expect.poll(() => tip.count()).toBe(0);
  await address.fill('{{apiToken}}/users');
  await page.mouse.move(box.x + 30, box.y + box.height / 2);
  await expect.poll(() => tip.locator('.var-tip-value').innerText()).toBe('••••••');
  expect(await tip.locator('.var-tip-source').innerText()).toBe('dev');
  await page.mouse.move(0, 0);

  // A secret field holding more than one variable is a password field: no tooltip there.
  await section(app, /Авторизация/).click();
  await page.getByRole('combobox', { name: 'Тип авторизации' }).selectOption('bearer');
  const token = page.locator('.auth-editor input').first();
  await token.fill('{{apiToken}}');
  expect(await token.getAttribute('type')).toBe('text');
  await token.fill('Bearer-{{apiToken}} plain-secret-123');
  expect(await token.getAttribute('type')).toBe('password');
  const tokenBox = (await token.boundingBox())!;
  await page.mouse.move(tokenBox.x + 80, tokenBox.y + tokenBox.height / 2);
  await page.waitForTimeout(450);
  expect(await tip.count()).toBe(0);
  await page.getByRole('button', { name: 'Показать' }).click();
  expect(await token.getAttribute('type')).toBe('text');
  await page.getByRole('button', { name: 'Скрыть' }).click();
  const text = await page.evaluate(() => document.body.innerText + document.body.outerHTML.replace(/value="[^"]*"/g, ''));
  expect(text).not.toContain('s3cr3t-value');
  expect(text).not.toContain('plain-secret-123');

  expect(app.errors).toEqual([]);
});

test('variable hints in a code editor: marks, missing names, the tooltip and completion', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await page.getByRole('combobox', { name: 'Окружение' }).selectOption('dev.yaml');
  await open(app, 'users/create-user.yaml');
  await section(app, /Тело/).click();
  await page.locator('.section-body .cm-content').click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type(' {{nope}}');
  await page.locator('.cm-var-missing').waitFor();
  await page.locator('.cm-var', { hasText: '$randomFullName' }).hover();
  const editorTip = page.locator('.cm-tooltip .var-tip');
  await editorTip.waitFor();
  expect(await editorTip.locator('.var-tip-source').innerText()).toBe('динамическая');
  await page.locator('.cm-var-missing').hover();
  await expect.poll(() => editorTip.locator('.var-tip-missing').innerText()).toBe('Не определена в окружении «dev», папках и коллекции');
  await expect.poll(() => page.locator('.undefined-vars code').innerText()).toBe('{{nope}}');

  // Completion inside a code editor.
  await page.keyboard.type(' {{base');
  await page.locator('.cm-tooltip-autocomplete').waitFor();
  // The editor takes no choice in the first moments a list is shown.
  await page.waitForTimeout(150);
  expect(await page.locator('.cm-completionLabel').first().innerText()).toBe('baseUrl');
  await page.keyboard.press('Enter');
  await expect.poll(() => page.locator('.section-body .cm-content').innerText()).toContain('{{nope}} {{baseUrl}}');
  expect(app.errors).toEqual([]);
});

test('keys: Ctrl+Enter and Ctrl+S from inside an editor reach the window; the editor keeps Ctrl+F, Ctrl+Z, Ctrl+/; Enter and Space on a tab; dragging a tab', async () => {
  const app = await openApp({ sendMs: 10 });
  const { page } = app;
  await app.openDemo();
  await open(app, 'users/list-users.yaml');
  await open(app, 'users/create-user.yaml');
  await section(app, /Скрипты/).click();
  const post = page.locator('.script-pane').nth(1).locator('.cm-content');
  await post.click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type('\nconst x = 1;');
  // A pause, so that the comment is an undo step of its own.
  await page.waitForTimeout(600);
  await page.keyboard.press('Control+Slash');
  await expect.poll(() => post.innerText()).toContain('// const x = 1;');
  await page.keyboard.press('Control+KeyZ');
  await expect.poll(() => post.innerText()).not.toContain('// const x = 1;');
  expect(await post.innerText()).toContain('const x = 1;');
  await page.keyboard.press('Control+KeyF');
  await page.locator('.cm-search').waitFor();
  await page.keyboard.press('Escape');
  await post.click();

  await page.keyboard.press('Control+Enter');
  await app.waitForCall('Send');
  expect(await post.innerText()).not.toMatch(/const x = 1;\n\n/);
  await page.keyboard.press('Control+KeyS');
  const [[saved]] = await app.waitForCall('SaveRequest');
  expect((saved as { scripts: { post: string } }).scripts.post).toContain('const x = 1;');

  // Snippets append to the script.
  await page.locator('.script-pane').nth(0).getByRole('button', { name: 'Сниппеты' }).click();
  expect(await page.locator('.context-menu [role="menuitem"]').count()).toBe(4);
  await page.getByRole('menuitem', { name: 'Вывести в консоль' }).click();
  await expect.poll(() => page.locator('.script-pane').nth(0).locator('.cm-content').textContent()).toBe('console.log(pm.variables.get("baseUrl"));');

  const first = page.locator('.tabbar-tab[data-path="users/list-users.yaml"]');
  await first.focus();
  await page.keyboard.press('Enter');
  await expect.poll(() => first.getAttribute('aria-selected')).toBe('true');
  const second = page.locator('.tabbar-tab[data-path="users/create-user.yaml"]');
  await second.focus();
  await page.keyboard.press('Space');
  await expect.poll(() => second.getAttribute('aria-selected')).toBe('true');
  // Dragged onto the right half of the second tab, the first one moves after it.
  const box = (await second.boundingBox())!;
  await first.dragTo(second, { targetPosition: { x: box.width - 10, y: box.height / 2 } });
  await expect.poll(() => page.locator('.tabbar-tab').evaluateAll((els) => els.map((e) => e.getAttribute('data-path')))).toEqual([
    'users/create-user.yaml',
    'users/list-users.yaml',
  ]);
  expect(await page.evaluate(() => document.body.classList.contains('file-dragging'))).toBe(false);
  await second.click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Закрыть другие' }).click();
  await expect.poll(() => page.locator('.tabbar-tab').count()).toBe(1);
  expect(app.errors).toEqual([]);
});

test('ru → en → ky redraws the editor, its forms and dialogs without a reload', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await open(app, 'users/create-user.yaml');
  await section(app, /Авторизация/).click();
  await page.getByRole('combobox', { name: 'Тип авторизации' }).selectOption('oauth2');
  const cyrillic = /\p{Script=Cyrillic}/u;

  await page.keyboard.press('Control+Comma');
  await app.dialog().getByRole('combobox', { name: 'Язык' }).selectOption('en');
  await app.dialog().getByRole('combobox', { name: 'Language' }).waitFor();
  await page.keyboard.press('Escape');
  await page.locator('.section-tabs').getByRole('tab', { name: /Authorization/ }).waitFor();
  expect(await page.locator('.request-editor').innerText()).not.toMatch(cyrillic);
  expect(await page.locator('.oauth-panel').innerText()).toContain('not obtained yet');
  await page.keyboard.press('Control+KeyN');
  await expect.poll(() => app.dialog().locator('.dialog-title').innerText()).toBe('New Request in “Users”');
  expect(await app.dialog().innerText()).not.toMatch(cyrillic);
  await page.keyboard.press('Escape');
  await page.getByRole('button', { name: 'Generate Code' }).click();
  await expect.poll(() => app.dialog().locator('.dialog-title').innerText()).toBe('Code Snippet');
  expect(await app.dialog().innerText()).not.toMatch(cyrillic);
  await page.keyboard.press('Escape');

  await page.keyboard.press('Control+Comma');
  await app.dialog().getByRole('combobox', { name: 'Language' }).selectOption('ky');
  await page.keyboard.press('Escape');
  await page.getByRole('button', { name: 'Жөнөтүү' }).waitFor();
  expect(await page.locator('.section-tabs').innerText()).toContain('Авторизация');
  expect(await page.locator('.oauth-panel').innerText()).toContain('азырынча алына элек');
  expect(app.errors).toEqual([]);
});
