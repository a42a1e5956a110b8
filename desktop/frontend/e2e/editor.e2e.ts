// The request editor as a person uses it: the address and its parameters, cURL, methods, bodies,
// drops, documentation and the two dialogs.

import { expect, test } from 'vitest';
import { openRequest as open, section } from './editorHelpers';
import { openApp, type AppPage } from './harness';

const DEMO = '/home/user/.config/corvane/demo';

const kvNames = (app: AppPage) => app.page.locator('.section-body .kv-name input').evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value));

/** A paste of text into the focused element, with the text on the clipboard event. */
function paste(app: AppPage, selector: string, text: string) {
  return app.page.evaluate(
    ([sel, value]) => {
      const el = document.querySelector(sel as string) as HTMLElement;
      el.focus();
      const data = new DataTransfer();
      data.setData('text/plain', value as string);
      el.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    },
    [selector, text] as const,
  );
}

/** Files dragged over a drop zone (the page marks it), then the shell's report of the paths. */
async function dropOn(app: AppPage, selector: string, paths: string[]) {
  await app.page.evaluate((sel) => {
    const data = new DataTransfer();
    data.items.add(new File(['x'], 'x.txt'));
    document.querySelector(sel)!.dispatchEvent(new DragEvent('dragover', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, selector);
  await app.drop(paths);
}

test('address and parameters in step; a path variable survives an edit; Enter sends', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await open(app, 'users/get-user.yaml');
  const address = page.locator('#request-address');
  await address.press('End');
  await page.keyboard.type('?a=1&b=2');
  await expect.poll(() => kvNames(app)).toEqual(['a', 'b', '']);
  await expect.poll(() => section(app, /Параметры/).textContent()).toBe('Параметры3');

  await page.locator('.section-body .kv-table tr').nth(1).locator('.kv-check input').uncheck();
  expect(await address.inputValue()).toBe('{{baseUrl}}/users/:id?a=1');
  expect(await kvNames(app)).toEqual(['a', 'b', '']);
  expect(await page.locator('.kv-off .kv-name input').inputValue()).toBe('b');

  // Enter in the table moves to the same column of the next row.
  await page.locator('.section-body .kv-name input').first().press('Enter');
  expect(await page.evaluate(() => (document.activeElement as HTMLElement).dataset.row)).toBe('1');

  const pathVar = page.locator('[data-path-var="id"]');
  expect(await pathVar.inputValue()).toBe('{{userId}}');
  await address.fill('{{baseUrl}}/users/?a=1');
  await expect.poll(() => pathVar.count()).toBe(0);
  await address.fill('{{baseUrl}}/users/:id?a=1');
  await expect.poll(() => pathVar.inputValue()).toBe('{{userId}}');

  await address.press('Enter');
  const [[, sent]] = await app.waitForCall('Send');
  expect(sent).toMatchObject({
    url: '{{baseUrl}}/users/:id',
    params: [{ name: 'a', value: '1' }, { name: 'b', value: '2', disabled: true }],
    pathVars: [{ name: 'id', value: '{{userId}}' }],
  });
  expect(app.errors).toEqual([]);
});

test('cURL pasted into the address: applied at once without a header, asked first with one', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await open(app, 'users/list-users.yaml');
  await paste(app, '#request-address', "curl -X POST 'https://api.example.com/v1/items?limit=5' -H 'Accept: application/json' -d 'x=1'");
  await page.getByText('cURL перенесён в запрос').waitFor();
  expect(await page.locator('#request-address').inputValue()).toBe('https://api.example.com/v1/items?limit=5');
  expect(await page.getByRole('combobox', { name: 'HTTP-метод' }).inputValue()).toBe('POST');
  expect(await section(app, /Заголовки/).textContent()).toBe('Заголовки1');

  await open(app, 'users/create-user.yaml');
  await paste(app, '#request-address', 'curl https://api.example.com/ping');
  await expect.poll(() => app.dialog().locator('.dialog-title').innerText()).toBe('Вставить cURL');
  expect(await page.locator('#request-address').inputValue()).toBe('{{baseUrl}}/users');
  await app.dialog().getByRole('button', { name: 'Заменить' }).click();
  await expect.poll(() => page.locator('#request-address').inputValue()).toBe('https://api.example.com/ping');
  expect(await page.getByRole('combobox', { name: 'HTTP-метод' }).inputValue()).toBe('GET');
  expect(await app.calls('ParseCurl')).toHaveLength(2);

  // A plain text paste is a paste.
  await page.locator('#request-address').fill('');
  await paste(app, '#request-address', 'curly braces');
  expect(await app.calls('ParseCurl')).toHaveLength(2);
  expect(app.errors).toEqual([]);
});

test('a custom method, body types, JSON formatting and two files dropped on a multipart body', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await open(app, 'users/create-user.yaml');
  const method = page.getByRole('combobox', { name: 'HTTP-метод' });
  await method.selectOption({ label: 'Другой…' });
  await expect.poll(() => app.dialog().locator('.dialog-title').innerText()).toBe('Другой метод');
  await page.keyboard.type('purge me');
  await page.keyboard.press('Enter');
  await expect.poll(() => method.inputValue()).toBe('PURGEME');

  await section(app, /Тело/).click();
  const bodyType = page.getByRole('combobox', { name: 'Тип тела' });
  // Format a compact JSON body.
  await page.locator('.section-body .cm-content').click();
  await page.keyboard.press('Control+KeyA');
  await page.keyboard.type('{"a":[1,2]}');
  await page.getByRole('button', { name: 'Форматировать' }).click();
  await expect.poll(() => page.locator('.section-body .cm-content').innerText()).toBe('{\n  "a": [\n    1,\n    2\n  ]\n}');
  await page.locator('.section-body .cm-content').click();
  await page.keyboard.press('Control+KeyA');
  await page.keyboard.type('{oops');
  await page.getByRole('button', { name: 'Форматировать' }).click();
  await page.getByText('Тело не является корректным JSON').waitFor();

  await bodyType.selectOption('none');
  await page.getByText('У запроса нет тела. Выберите тип справа, чтобы добавить.').waitFor();
  await bodyType.selectOption('multipart');
  await dropOn(app, '.section-body .kv', [`${DEMO}/files/a.txt`, `${DEMO}/files/b.txt`]);
  await expect.poll(() => kvNames(app)).toEqual(['file', 'file', '']);
  const values = await page.locator('.section-body .kv-value input').evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value));
  expect(values).toEqual(['files/a.txt', 'files/b.txt', '']);

  // Changing the body type keeps the other kinds' text.
  await page.keyboard.press('Control+KeyS');
  const [[saved]] = await app.waitForCall('SaveRequest');
  expect(saved).toMatchObject({
    method: 'PURGEME',
    body: {
      type: 'multipart',
      json: '{oops}',
      multipart: [
        { name: 'file', value: 'files/a.txt', type: 'file' },
        { name: 'file', value: 'files/b.txt', type: 'file' },
      ],
    },
  });
  expect(app.errors).toEqual([]);
});

test('documentation: the preview is sanitised, only web and mail links reach the system browser', async () => {
  const app = await openApp();
  const { page } = app;
  await page.evaluate(() => {
    const w = window as unknown as { opened: string[] };
    w.opened = [];
    window.open = ((url: string) => {
      w.opened.push(url);
      return null;
    }) as typeof window.open;
    window.__standin!.override(
      'RenderMarkdown',
      (text: string) =>
        `<h2>Doc</h2><p>${text.length} <a href="javascript:document.title='pwned'">bad</a> <a href="https://example.com/x">good</a></p>` +
        `<script>document.title='pwned'</script><iframe src="https://example.com"></iframe>`,
    );
  });
  await app.openDemo();
  await open(app, 'users/list-users.yaml');
  await section(app, /Описание/).click();
  await page.locator('.docs-preview a').first().waitFor();
  // Event attributes are left out by the unit table: the browser reports such an attribute as
  // blocked the moment any parser in the page reads it.
  expect(await page.locator('.docs-preview script, .docs-preview iframe').count()).toBe(0);
  expect(await page.locator('.docs-preview a', { hasText: 'bad' }).getAttribute('href')).toBeNull();
  await page.locator('.docs-preview a', { hasText: 'bad' }).click();
  await page.locator('.docs-preview a', { hasText: 'good' }).click();
  expect(await page.evaluate(() => (window as unknown as { opened: string[] }).opened)).toEqual(['https://example.com/x']);
  expect(await page.title()).not.toContain('pwned');

  // Split mode: the preview follows the text a moment after typing stops.
  await page.getByRole('button', { name: 'Редактор и просмотр' }).click();
  const before = (await app.calls('RenderMarkdown')).length;
  await page.locator('.docs-pane .cm-content').click();
  await page.keyboard.press('End');
  await page.keyboard.type('abcde');
  await expect.poll(async () => (await app.calls('RenderMarkdown')).at(-1)?.[0]).toContain('abcde');
  expect((await app.calls('RenderMarkdown')).length - before).toBeLessThanOrEqual(3);

  // Blank docs start in the editor and stay there while the first letters are typed.
  await open(app, 'users/create-user.yaml');
  await section(app, /Описание/).click();
  await page.locator('.docs-pane .cm-content').click();
  await page.keyboard.type('# Create');
  await expect.poll(() => page.locator('.docs-pane .cm-content').textContent()).toBe('# Create');
  expect(await page.locator('.docs-preview').count()).toBe(0);
  expect(app.errors).toEqual([]);
});

test('new request dialog: wss name proposal, a typed name kept, a cURL command previewed and created', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await open(app, 'users/list-users.yaml');
  await page.keyboard.press('Control+KeyN');
  const dialog = app.dialog();
  await expect.poll(() => dialog.locator('.dialog-title').innerText()).toBe('Новый запрос в «Users»');
  const name = dialog.locator('#nr-name');
  const pasted = dialog.locator('#nr-paste');
  await pasted.fill('wss://h/a/b/c');
  await expect.poll(() => name.inputValue()).toBe('b/c');
  expect(await dialog.getByRole('radio', { name: /WebSocket/ }).getAttribute('aria-checked')).toBe('true');
  await name.fill('Chat');
  await pasted.fill('wss://h/other/path');
  await page.waitForTimeout(50);
  expect(await name.inputValue()).toBe('Chat');
  await name.press('Enter');
  const [[folder, created]] = await app.waitForCall('CreateRequestFrom');
  expect([folder, created]).toEqual(['users', { name: 'Chat', type: 'websocket', url: 'wss://h/other/path' }]);
  await page.locator('.tabbar-tab[aria-selected="true"] .req-badge', { hasText: 'WS' }).waitFor();

  await page.keyboard.press('Control+KeyN');
  await dialog.locator('#nr-paste').fill("curl -X PUT 'https://api.example.com/v1/users/42?notify=1' -H 'Content-Type: application/json' -d '{}'");
  await dialog.locator('.nr-preview').waitFor();
  expect(await dialog.locator('.nr-preview').innerText()).toContain('1 параметров · 1 заголовков · тело json');
  await expect.poll(() => dialog.locator('#nr-name').inputValue()).toBe('users/42');
  await dialog.getByRole('radio', { name: /GraphQL/ }).click();
  await dialog.locator('.nr-preview').getByText('для GraphQL возьмутся только адрес и заголовки').waitFor();
  await dialog.getByRole('radio', { name: /HTTP/ }).click();
  await dialog.getByRole('button', { name: 'Создать' }).click();
  await page.getByText('Запрос создан из cURL').waitFor();
  const [, [, fromCurl]] = await app.waitForCall('CreateRequestFrom', 2);
  expect(fromCurl).toMatchObject({ name: 'users/42', type: 'http', method: 'PUT', url: 'https://api.example.com/v1/users/42', body: { type: 'json' } });

  await page.keyboard.press('Control+KeyN');
  await dialog.locator('#nr-paste').fill('curl "unclosed');
  await dialog.getByText(/Не удалось разобрать cURL/).waitFor();
  expect(await dialog.getByRole('button', { name: 'Создать' }).isDisabled()).toBe(true);
  expect(app.errors).toEqual([]);
});

test('code dialog: the language is remembered; copying shows a toast', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await open(app, 'users/list-users.yaml');
  await page.getByRole('button', { name: 'Сгенерировать код' }).click();
  const dialog = app.dialog();
  await expect.poll(() => dialog.locator('.dialog-title').innerText()).toBe('Код запроса');
  await expect.poll(() => dialog.locator('.cm-content').innerText()).toBe("curl -X GET 'https://jsonplaceholder.typicode.com/users'");
  await dialog.getByRole('combobox', { name: 'Язык' }).selectOption('python');
  await expect.poll(() => dialog.locator('.cm-content').innerText()).toContain('import requests');
  expect((await app.calls('Snippet')).map((c) => c[2]).at(-1)).toBe('python');
  await dialog.getByRole('button', { name: 'Копировать' }).click();
  await page.getByText('Код скопирован').waitFor();
  await page.keyboard.press('Escape');
  await page.getByRole('button', { name: 'Сгенерировать код' }).click();
  await expect.poll(() => dialog.getByRole('combobox', { name: 'Язык' }).inputValue()).toBe('python');
  expect(await page.evaluate(() => localStorage.getItem('corvane.codegen.lang'))).toBe('python');
  expect(app.errors).toEqual([]);
});


test('a long script line scrolls inside its editor; both script panes stay in the window', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await open(app, 'users/get-user.yaml');
  await section(app, /Скрипты/).click();
  const pre = page.locator('.script-pane').nth(0).locator('.cm-content');
  await pre.click();
  await page.keyboard.insertText(`pm.variables.set("long", "${'x'.repeat(400)}");`);
  const edges = () =>
    page.evaluate(() => {
      const panes = [...document.querySelectorAll('.script-pane')].map((p) => p.getBoundingClientRect());
      return { width: document.documentElement.clientWidth, right: Math.max(...panes.map((r) => r.right)), balanced: Math.abs(panes[0].width - panes[1].width) < 2 };
    });
  await expect.poll(async () => (await edges()).balanced).toBe(true);
  const { width, right } = await edges();
  expect(right).toBeLessThanOrEqual(width);
  expect(app.errors).toEqual([]);
});
