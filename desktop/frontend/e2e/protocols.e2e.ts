// GraphQL, gRPC, WebSocket and SSE requests as a person uses them, over the stand-in: a real
// introspection result for the schema, services for gRPC, and stream events pushed by the test.

import { expect, test } from 'vitest';
import { newRequest, section } from './editorHelpers';
import { openApp, type AppPage } from './harness';

const DEMO = '/home/user/.config/corvane/demo';

const streamEvent = (app: AppPage, id: string, kind: string, data: string, extra: Record<string, unknown> = {}) =>
  app.emit('stream:event', { id, event: { time: new Date().toISOString(), kind, data, ...extra } });

test('GraphQL: schema from the introspection result, completion with Ctrl+Space, checking, operations, formatting', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await newRequest(app, 'Users GQL', /GraphQL/, 'https://api.example.com/graphql');
  const query = page.locator('.section-body .cm-content');
  await page.locator('.section-body .cm-placeholder').waitFor();
  expect(await page.getByRole('combobox', { name: 'HTTP-метод' }).count()).toBe(0);

  await page.getByRole('button', { name: 'Загрузить схему' }).click();
  await page.getByText('Схема загружена — автодополнение по Ctrl+Space').waitFor();
  await page.getByText('схема: 9 типов').waitFor();
  expect(await page.getByRole('button', { name: 'Обновить схему' }).count()).toBe(1);

  await query.click();
  await page.keyboard.press('Control+KeyA');
  await page.keyboard.type('query A { us');
  await page.keyboard.press('Control+Space');
  const labels = page.locator('.cm-tooltip-autocomplete .cm-completionLabel');
  await expect.poll(() => labels.allInnerTexts()).toEqual(expect.arrayContaining(['users', 'user']));
  await page.keyboard.press('Escape');
  await page.keyboard.type('ers { nope } }');
  await page.locator('.cm-lintRange-error').waitFor();

  await page.keyboard.type('\nquery B { posts { id } }');
  const operation = page.getByRole('combobox', { name: 'Операция' });
  await expect.poll(() => operation.inputValue()).toBe('A');
  await operation.selectOption('B');
  await page.getByRole('button', { name: 'Форматировать' }).click();
  await expect.poll(() => query.innerText()).toContain('query B {\n  posts {\n    id\n  }\n}');
  await page.keyboard.press('Control+KeyS');
  const [[saved]] = await app.waitForCall('SaveRequest');
  expect(saved).toMatchObject({ type: 'graphql', graphql: { operationName: 'B' } });
  expect(app.errors).toEqual([]);
});

test('gRPC: one automatic load, the template rule, .proto files from outside refused, a streaming call', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await newRequest(app, 'Greeter', /gRPC/, 'localhost:50051');
  const method = page.getByRole('combobox', { name: 'Метод' });
  expect(await method.inputValue()).toBe('');
  expect(await app.calls('GrpcDescribe')).toEqual([]);

  await page.getByRole('button', { name: 'Методы' }).click();
  await expect.poll(() => method.inputValue()).toBe('helloworld.Greeter/SayHello');
  await page.getByText('helloworld.HelloRequest → helloworld.HelloReply').waitFor();
  const message = page.locator('.section-body .cm-content');
  await expect.poll(() => message.innerText()).toBe('{\n  "name": ""\n}');
  await message.click();
  await page.keyboard.press('Control+KeyA');
  await page.keyboard.type('{"name": "Ann"');
  await method.selectOption('helloworld.Greeter/Watch');
  expect(await message.textContent()).toBe('{"name": "Ann"}');
  await page.getByRole('button', { name: 'Шаблон' }).click();
  await expect.poll(() => message.textContent()).toBe('{}');
  await page.keyboard.press('Control+KeyS');
  await app.waitForCall('SaveRequest');

  // Opened again: the services load once by themselves.
  const rel = await page.locator('.tabbar-tab[aria-selected="true"]').getAttribute('data-path');
  await page.keyboard.press('Control+KeyW');
  await app.row(rel!).click();
  await app.waitForCall('GrpcDescribe', 2);
  await page.waitForTimeout(300);
  expect(await app.calls('GrpcDescribe')).toHaveLength(2);

  await section(app, /Proto/).click();
  const zone = '.proto-section';
  const dragOver = () =>
    page.evaluate((sel) => {
      const data = new DataTransfer();
      data.items.add(new File(['x'], 'x.proto'));
      document.querySelector(sel)!.dispatchEvent(new DragEvent('dragover', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, zone);
  await dragOver();
  await app.drop([`${DEMO}/protos/inside.proto`, '/tmp/outside.proto']);
  await page.getByText('Файл /tmp/outside.proto вне папки коллекции — положите .proto в репозиторий').waitFor();
  expect(await page.locator('.proto-files li').count()).toBe(0);
  await dragOver();
  await app.drop([`${DEMO}/protos/inside.proto`, `${DEMO}/notes.txt`]);
  await expect.poll(() => page.locator('.proto-files li').allInnerTexts()).toEqual(['protos/inside.proto']);
  await page.getByRole('button', { name: 'Добавить .proto' }).click();
  await expect.poll(() => page.locator('.proto-files li').allInnerTexts()).toEqual(['protos/inside.proto', 'protos/greeter.proto']);
  await expect.poll(async () => (await app.calls('GrpcDescribe')).length).toBeGreaterThanOrEqual(3);
  await expect.poll(() => section(app, /Proto/).textContent()).toBe('Proto2');

  // A bidirectional method streams: connect, send the message, end sending. The message was
  // "{}", so the method's template replaced it.
  await method.selectOption('helloworld.Greeter/Chat');
  await page.getByRole('button', { name: 'Подключить' }).click();
  await page.locator('.stream-state.open').waitFor();
  await expect.poll(() => page.locator('.stream-event .stream-data').first().innerText()).toBe('вызов helloworld.Greeter/Chat открыт');
  await page.getByRole('button', { name: 'Отправить сообщение', exact: true }).click();
  const [[id, text]] = await app.waitForCall('StreamSend');
  expect([id, text]).toEqual(['s1', '{\n  "text": ""\n}']);
  await page.getByRole('button', { name: 'Завершить отправку' }).click();
  await app.waitForCall('StreamCloseSend');
  await page.keyboard.press('Control+Enter');
  await page.locator('.stream-state.closed').waitFor();
  expect(app.errors).toEqual([]);
});

test('WebSocket: composer and saved messages, events before StreamOpen answers, the log, a session saved as an example (101), the log downloaded', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await newRequest(app, 'Echo', /WebSocket/, 'wss://echo.example.com/socket');
  await page.getByText('Сначала подключитесь (Ctrl+Enter)').waitFor();
  const send = page.locator('.ws-actions').getByRole('button', { name: 'Отправить' });
  expect(await send.isDisabled()).toBe(true);
  await page.getByRole('button', { name: 'Сохранить в запрос' }).click();
  await expect.poll(() => page.locator('.ws-saved-item input').inputValue()).toBe('Сообщение 1');
  await expect.poll(() => section(app, /Сообщения/).textContent()).toBe('Сообщения1');

  await page.keyboard.press('Control+Enter');
  await page.locator('.stream-state.open').waitFor();
  // The open event came before StreamOpen answered; it was held and then shown.
  await expect.poll(() => page.locator('.stream-event.kind-open').count()).toBe(1);
  await page.locator('.tabbar-tab[aria-selected="true"] .tabbar-live').waitFor();
  await send.click();
  await expect.poll(() => page.locator('.stream-event.kind-out .stream-data').innerText()).toBe('{"type": "ping"}');
  const long = `{"items": [${Array.from({ length: 40 }, (_, i) => i).join(', ')}]}`;
  await streamEvent(app, 's1', 'in', long);
  await streamEvent(app, 's1', 'in', 'AAEC', { binary: true });
  await streamEvent(app, 's1', 'in', '<b>not markup</b>');
  await page.locator('.stream-event.long').click();
  await page.locator('.stream-event.long.open').waitFor();
  expect(await page.locator('.stream-binary').innerText()).toBe('[двоичные данные, base64] ');
  expect(await page.locator('.stream-events b').count()).toBe(0);
  await page.locator('.stream-filter').fill('ITEMS');
  await expect.poll(() => page.locator('.stream-event').count()).toBe(1);
  await page.locator('.stream-filter').fill('');
  await page.getByText('5 событий').waitFor();

  await page.getByRole('button', { name: 'Скачать лог (JSON)' }).click();
  const [[file, content]] = await app.waitForCall('SaveTextFile');
  expect(file).toMatch(/^Echo-\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.json$/);
  expect(JSON.parse(content as string)).toMatchObject({ request: 'Echo', url: 'wss://echo.example.com/socket' });
  await page.getByText(/^Лог сохранён: \/home\/user\/Downloads\/Echo-/).waitFor();

  await page.getByRole('button', { name: 'Сохранить сессию как пример' }).click();
  await page.getByText('Сессия сохранена как пример').waitFor();
  const saves = await app.calls('SaveRequest');
  const example = (saves.at(-1)![0] as { examples: { status: number; name: string; events: { kind: string }[] }[] }).examples.at(-1)!;
  expect(example.status).toBe(101);
  expect(example.name).toMatch(/^Сессия \d\d:\d\d:\d\d$/);
  expect(example.events.map((e) => e.kind)).toEqual(['out', 'in', 'in', 'in']);
  await page.locator('[data-view-kind="example"]').waitFor();
  expect(app.errors).toEqual([]);
});

test('SSE: nothing to save from an open event alone; a session saved as an example (200)', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await newRequest(app, 'Feed', /SSE/, 'https://api.example.com/events');
  await page.getByText('Нажмите «Подключить». Входящие и исходящие сообщения появятся здесь.').waitFor();
  await page.getByRole('button', { name: 'Подключить' }).click();
  await page.locator('.stream-event.kind-open').waitFor();
  await page.getByRole('button', { name: 'Сохранить сессию как пример' }).click();
  await page.getByText('В логе нет сообщений для примера').waitFor();
  expect(await app.calls('SaveRequest')).toEqual([]);

  await streamEvent(app, 's1', 'in', 'tick 1', { name: 'update', id: '1' });
  await page.locator('.stream-name', { hasText: 'update' }).waitFor();
  await page.getByRole('button', { name: 'Сохранить сессию как пример' }).click();
  await page.getByText('Сессия сохранена как пример').waitFor();
  const [[saved]] = await app.calls('SaveRequest');
  expect((saved as { examples: unknown[] }).examples).toEqual([
    expect.objectContaining({ status: 200, request: expect.objectContaining({ method: 'GET', url: 'https://api.example.com/events' }), events: [expect.objectContaining({ kind: 'in', data: 'tick 1', name: 'update' })] }),
  ]);
  expect(app.errors).toEqual([]);
});
