import { expect, test } from 'vitest';
import { openApp } from './harness';
import { finish, flat, runItem, shot, summary } from './runs';

// A walk through the whole view: more time than one check needs on a loaded machine.
const LONG = 45_000;

test('a folder run: data file, live items, another folder held back, one toast away, results, stop', async () => {
  const app = await openApp({ theme: 'dark' });
  const { page } = app;
  await app.openDemo();
  await page.getByRole('combobox', { name: 'Окружение' }).selectOption('dev.yaml');
  await app.row('users').click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Запустить папку' }).click();
  const view = page.locator('.runner-view');
  await expect.poll(() => view.locator('.tool-title').innerText()).toBe('Запуск: Users');
  await expect.poll(() => view.locator('.tool-sub').innerText()).toBe('3 запроса');
  expect(await view.locator('.runner-order-name').allInnerTexts()).toEqual(['List users', 'Get user', 'Create user']);
  await shot(app, 'runner-before');

  await view.getByRole('button', { name: 'Выбрать…' }).click();
  await expect.poll(() => view.locator('.runner-data-name').innerText()).toBe('users.csv');
  const repeats = view.getByRole('spinbutton').first();
  expect(await repeats.isDisabled()).toBe(true);
  expect(await repeats.getAttribute('placeholder')).toBe('по файлу');
  await view.getByRole('button', { name: 'Запустить', exact: true }).click();
  const [[request]] = await app.waitForCall('RunCollection');
  expect(request).toEqual({ folder: 'users', envFile: 'dev.yaml', iterations: 0, dataFile: '/home/user/data/users.csv', delayMs: 0, bail: false, persist: false });

  const failing = runItem('Get user', { tests: [{ name: 'status is 200', passed: false, error: 'expected 404 to equal 200' }], status: 404 });
  await app.emit('run:item', runItem('List users'));
  await app.emit('run:item', { ...failing, iteration: 1 });
  await expect.poll(() => view.locator('.run-item').count()).toBe(2);
  // A data file shows the iteration even for one row.
  expect(await view.locator('.run-item-iter').allInnerTexts()).toEqual(['#1', '#2']);
  await expect.poll(() => flat(page.locator('.status-run'))).toBe('Прогон 2');
  await shot(app, 'runner-during');

  // Folder B waits while folder A runs; A's view offers to stop.
  await app.row('posts').click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Запустить папку' }).click();
  await expect.poll(() => view.locator('.tool-title').innerText()).toBe('Запуск: Posts');
  const runB = view.getByRole('button', { name: 'Запустить', exact: true });
  await expect.poll(() => runB.isDisabled()).toBe(true);
  expect(await runB.getAttribute('title')).toBe('Уже идёт другой прогон');
  await page.locator('.status-run').click();
  await expect.poll(() => view.getByRole('button', { name: 'Остановить' }).count()).toBe(1);

  // Finished while a request tab is shown: exactly one toast.
  await app.row('posts/posts-of-a-user.yaml').click();
  await expect.poll(() => view.count()).toBe(0);
  await finish(app, 'RunCollection', summary([runItem('List users'), { ...failing, iteration: 1 }, runItem('Create user', { iteration: 2 })], { iterations: 3 }));
  await expect.poll(() => page.locator('.toast').allInnerTexts()).toEqual(['Прогон завершён: ошибок 1']);
  await expect.poll(() => page.locator('.status-run').count()).toBe(0);

  await app.row('users').click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Запустить папку' }).click();
  await expect.poll(() => view.locator('.run-item').count()).toBe(3);
  const line = view.locator('.result-line');
  expect(await flat(line)).toBe('3 запроса тестов пройдено 2 упало 1 запросов с ошибками 1 1.25 с Все С ошибками');
  await view.getByRole('button', { name: 'С ошибками' }).click();
  await expect.poll(() => view.locator('.run-item').count()).toBe(1);
  await view.locator('.run-item-row').click();
  await expect.poll(() => view.locator('.test-result.failed').innerText()).toContain('expected 404 to equal 200');
  await shot(app, 'runner-after');

  // Again, then stopped: the answer carries the stopped flag.
  await view.getByRole('button', { name: 'Запустить снова' }).click();
  await app.waitForCall('RunCollection', 2);
  await app.emit('run:item', runItem('List users'));
  await view.getByRole('button', { name: 'Остановить' }).click();
  await app.waitForCall('CancelRun');
  await expect.poll(() => line.locator('.stopped').innerText()).toBe('остановлен');

  await page.keyboard.press('Escape');
  await expect.poll(() => view.count()).toBe(0);
  expect(app.errors).toEqual([]);
}, LONG);

test('the mock server: routes for the environment, start, hits newest first, a rename refreshes the routes', async () => {
  const app = await openApp({ theme: 'dark' });
  const { page } = app;
  await page.evaluate(() => {
    const demo = [...window.__standin!.state.collections.values()][0];
    demo.requests.get('users/list-users.yaml')!.examples = [
      { name: 'Two users', status: 200 },
      { name: 'Empty', status: 204 },
    ];
    demo.requests.get('users/get-user.yaml')!.examples = [{ name: 'Not found', status: 404 }];
  });
  await app.openDemo();
  await page.getByRole('combobox', { name: 'Окружение' }).selectOption('dev.yaml');
  await page.getByRole('button', { name: 'Ещё' }).click();
  await page.getByRole('menuitem', { name: 'Мок-сервер' }).click();
  const view = page.locator('.mock-view');
  await expect.poll(() => view.locator('.mock-route').count()).toBe(2);
  expect(new Set((await app.calls('MockState')).map(String))).toEqual(new Set(['dev.yaml']));
  expect(await flat(view.locator('.mock-route').first())).toBe('GET /users 2 примера · 200, 204');
  expect(await view.locator('.mock-empty').innerText()).toBe('Сервер не запущен.');

  await view.getByRole('button', { name: 'Запустить' }).click();
  await expect.poll(() => app.calls('MockStart')).toEqual([[4010, 'dev.yaml']]);
  await expect.poll(() => flat(page.locator('.status-mock'))).toBe('Мок 127.0.0.1:4010');
  expect(await page.locator('.status-mock').getAttribute('title')).toBe('http://127.0.0.1:4010');
  await expect.poll(() => view.locator('.mock-empty').innerText()).toBe('Ждём запросов…');
  await app.emit('mock:hit', { time: '2024-05-02T09:15:04Z', method: 'GET', path: '/users', status: 200, relPath: 'users/list-users.yaml', example: 'Two users' });
  await app.emit('mock:hit', { time: '2024-05-02T09:15:09Z', method: 'GET', path: '/users/7', status: 404, relPath: 'users/get-user.yaml', example: 'Not found' });
  await expect.poll(() => view.locator('.mock-hit .mock-path').allInnerTexts()).toEqual(['/users/7', '/users']);

  // A rename while the server runs: the routes are asked again about 300 ms after the tree changed.
  const asked = (await app.calls('MockState')).length;
  await app.row('users/get-user.yaml').click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Переименовать' }).click();
  await app.dialog().locator('input').fill('Read user');
  await page.keyboard.press('Enter');
  await app.waitForCall('Rename');
  const renamedAt = Date.now();
  await app.waitForCall('MockState', asked + 1);
  const waited = Date.now() - renamedAt;
  expect(waited).toBeLessThan(2000);
  await expect.poll(() => view.locator('.mock-route').nth(1).getAttribute('data-path')).toBe('users/read-user.yaml');
  await shot(app, 'mock');

  await view.getByRole('button', { name: 'Остановить' }).click();
  await app.waitForCall('MockStop');
  await expect.poll(() => page.locator('.status-mock').count()).toBe(0);
  expect(await view.locator('.mock-route').count()).toBe(2);
  expect(await view.locator('.mock-hit').count()).toBe(2);
  await view.getByRole('button', { name: 'Очистить' }).click();
  await expect.poll(() => view.locator('.mock-empty').last().innerText()).toBe('Сервер не запущен.');
  await page.keyboard.press('Escape');
  await expect.poll(() => view.count()).toBe(0);
  expect(app.errors).toEqual([]);
});

test('in Kyrgyz the run form keeps every label over its own field', async () => {
  const app = await openApp({ language: 'ky' });
  const { page } = app;
  await app.openDemo();
  const overlaps = () =>
    page.evaluate(() => {
      const boxes = [...document.querySelectorAll('.tool-field')].map((f) => [f.getBoundingClientRect(), f.querySelector('.tool-label')] as const);
      return boxes.filter(([box, label]) => label && label.scrollWidth > box.width + 1).map(([, label]) => label!.textContent);
    });
  await page.locator('.sidebar-header .icon-btn').first().click();
  await page.locator('.runner-view .tool-field').first().waitFor();
  expect(await overlaps()).toEqual([]);
  expect(app.errors).toEqual([]);
});
