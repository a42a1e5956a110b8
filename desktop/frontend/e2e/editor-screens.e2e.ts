// Pictures of the request editors and their dialogs, kept under the build tree for a person to
// look at: HTTP with a body and the documentation preview, OAuth 2.0, GraphQL, gRPC, a WebSocket
// log, the new request and code dialogs.

import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { expect, inject, test } from 'vitest';
import { openApp } from './harness';
import { newRequest } from './editorHelpers';

const dir = inject('screenshots');
mkdirSync(dir, { recursive: true });

async function start(theme: string) {
  const app = await openApp({ theme });
  const { page } = app;
  const shot = (name: string) => page.screenshot({ path: join(dir, `editor-${name}-${theme}.png`), animations: 'disabled' });
  await page.evaluate(() => {
    window.__standin!.override(
      'RenderMarkdown',
      () =>
        '<h2>List users</h2><p>Lists every user of the placeholder service. The answer is an array of records with their <code>id</code>.</p>' +
        '<ul><li><strong>200</strong> — the list</li><li><strong>401</strong> — no token</li></ul>' +
        '<p>See <a href="https://jsonplaceholder.typicode.com/guide">the guide</a>.</p>',
    );
  });
  await app.openDemo();
  await page.getByRole('combobox', { name: 'Окружение' }).selectOption('dev.yaml');
  return { app, page, shot, section: (name: RegExp) => page.locator('.section-tabs').getByRole('tab', { name }) };
}

test.each(['dark', 'light'])('HTTP with a body and the documentation preview, OAuth 2.0, both dialogs (%s)', async (theme) => {
  const { app, page, shot, section } = await start(theme);
  await app.row('users/list-users.yaml').click();
  await app.row('users/create-user.yaml').click();
  await section(/Тело/).click();
  await page.locator('.section-body .cm-content').waitFor();
  await page.keyboard.press('Control+Enter');
  await page.locator('.response-status').waitFor();
  await shot('http-body');
  await app.row('users/list-users.yaml').click();
  await section(/Описание/).click();
  await page.getByRole('button', { name: 'Редактор и просмотр' }).click();
  await page.locator('.docs-preview h2').waitFor();
  await shot('http-docs');
  if (theme === 'light') return;

  await section(/Авторизация/).click();
  await page.getByRole('combobox', { name: 'Тип авторизации' }).selectOption('oauth2');
  await page.locator('.auth-form input').nth(0).fill('https://auth.example.com/oauth/token');
  await page.locator('.auth-form input').nth(1).fill('{{clientId}}');
  await page.getByRole('button', { name: 'Получить токен' }).click();
  await page.locator('.oauth-ok').waitFor();
  await page.locator('.section-body .section-scroll').evaluate((el) => el.scrollTo(0, el.scrollHeight));
  await shot('oauth2');

  await page.keyboard.press('Control+KeyN');
  await app.dialog().locator('#nr-paste').fill("curl -X PUT 'https://api.example.com/v1/users/42?notify=1' -H 'Content-Type: application/json' -d '{\"name\":\"Ann\"}'");
  await app.dialog().locator('.nr-preview').waitFor();
  await shot('new-request');
  await page.keyboard.press('Escape');
  await page.getByRole('button', { name: 'Сгенерировать код' }).click();
  await app.dialog().locator('.cm-content').waitFor();
  await shot('codegen');
  expect(app.errors).toEqual([]);
});

test('GraphQL with its schema and completion, gRPC with its methods', async () => {
  const { app, page, shot } = await start('dark');
  await newRequest(app, 'Users and posts', /GraphQL/, '{{baseUrl}}/graphql');
  await page.getByRole('button', { name: 'Загрузить схему' }).click();
  await page.getByText(/^схема:/).waitFor();
  await page.locator('.section-body .cm-content').click();
  await page.keyboard.type('query Users {\n');
  await page.keyboard.type('users(first: 10) {\nid\nname\n');
  await page.keyboard.press('Control+Space');
  await page.locator('.cm-tooltip-autocomplete').waitFor();
  await shot('graphql');
  await page.keyboard.press('Escape');

  await newRequest(app, 'Greeter', /gRPC/, 'localhost:50051');
  await page.getByRole('button', { name: 'Методы' }).click();
  await page.getByText('helloworld.HelloRequest → helloworld.HelloReply').waitFor();
  await shot('grpc');
  expect(app.errors).toEqual([]);
});

test('a WebSocket log', async () => {
  const { app, page, shot } = await start('dark');
  await newRequest(app, 'Live prices', /WebSocket/, 'wss://stream.example.com/prices');
  await page.getByRole('button', { name: 'Сохранить в запрос' }).click();
  await page.keyboard.press('Control+Enter');
  await page.locator('.stream-state.open').waitFor();
  await page.locator('.ws-actions').getByRole('button', { name: 'Отправить' }).click();
  for (const [kind, data, extra] of [
    ['in', '{"symbol":"ACME","price":101.25,"change":0.4}', {}],
    ['in', '{"symbol":"GLOBEX","price":48.1,"change":-1.2}', {}],
    ['in', 'AAECAwQF', { binary: true }],
    ['in', `{"symbols":[${Array.from({ length: 30 }, (_, i) => `"S${i}"`).join(',')}],"snapshot":true}`, {}],
    ['error', 'WebSocket: read: connection reset by peer', {}],
  ] as const) {
    await app.emit('stream:event', { id: 's1', event: { time: new Date().toISOString(), kind, data, ...extra } });
  }
  await page.getByText('7 событий').waitFor();
  await shot('websocket');
  expect(app.errors).toEqual([]);
});
