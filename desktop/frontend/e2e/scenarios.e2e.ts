import { expect, test } from 'vitest';
import { openApp, type AppPage } from './harness';
import { finish, flat, shot, summary } from './runs';

// A walk through the whole view: more time than one check needs on a loaded machine.
const LONG = 45_000;

const stepItem = (step: number, extra: Record<string, unknown> = {}) => ({
  iteration: 0,
  step,
  relPath: 'users/list-users.yaml',
  name: 'List users',
  method: 'GET',
  url: 'https://jsonplaceholder.typicode.com/users',
  status: 200,
  durationMs: 61,
  tests: [{ name: 'status is 200', passed: true }],
  errors: [],
  logs: [],
  ...extra,
});

/** A WebSocket request in the Users folder, which steps never run. */
async function addSocket(app: AppPage) {
  await app.page.evaluate(() => {
    const demo = [...window.__standin!.state.collections.values()][0];
    demo.requests.set('users/live.yaml', { relPath: 'users/live.yaml', type: 'websocket', name: 'Live feed', method: 'GET', url: 'wss://example.com/live' });
    demo.items[0].children.push({ kind: 'request', relPath: 'users/live.yaml', name: 'Live feed', children: [] });
  });
}

test('a scenario: edits saved before it runs, results by position, a dropped folder, leaving saves', async () => {
  const app = await openApp({ theme: 'dark' });
  const { page } = app;
  await addSocket(app);
  await app.openDemo();
  await page.getByRole('combobox', { name: 'Окружение' }).selectOption('dev.yaml');
  const list = page.locator('.scenario-list');
  await expect.poll(() => flat(list.locator('.scenario-row'))).toBe('Users flow 3');
  await list.locator('.scenario-row').click();
  const view = page.locator('.scenario-view');
  const cards = view.locator('.step-card');
  await expect.poll(() => cards.count()).toBe(4);
  expect(await list.locator('.scenario-row.selected').count()).toBe(1);
  expect(await flat(cards.nth(1).locator('.step-label'))).toBe('Пауза 500 мс');
  expect(await flat(cards.nth(2).locator('.step-summary'))).toBe('→ userName');
  expect(await cards.nth(3).getAttribute('class')).toContain('disabled');
  const save = view.getByRole('button', { name: 'Сохранить' });
  expect(await save.isDisabled()).toBe(true);

  await cards.nth(2).locator('.step-label').click();
  await view.getByPlaceholder('подпись шага (необязательно)').fill('Read user');
  await view.getByRole('button', { name: 'Взять значение' }).click();
  const extracts = cards.nth(2).locator('.step-part').nth(2).locator('.step-row');
  await extracts.nth(1).getByPlaceholder('имя переменной').fill(' code ');
  await extracts.nth(1).locator('select').selectOption('status');
  await view.getByRole('button', { name: 'Добавить проверку' }).click();
  expect(await save.isDisabled()).toBe(false);

  await view.getByRole('button', { name: 'Запустить', exact: true }).click();
  const [[saved]] = await app.waitForCall('SaveScenario');
  expect((saved as { steps: unknown[] }).steps[2]).toEqual({
    request: 'users/get-user.yaml',
    name: 'Read user',
    extract: [
      { name: 'userName', path: '$.name' },
      { name: 'code', from: 'status', path: '' },
    ],
  });
  expect(await app.waitForCall('RunScenario')).toEqual([['scenarios/users-flow.scenario.yaml', 'dev.yaml', false]]);
  await expect.poll(() => cards.nth(0).locator('.spinner').count()).toBe(1);

  await app.emit('scenario:item', stepItem(1));
  await expect.poll(() => cards.nth(0).getAttribute('class')).toContain('passed');
  await expect.poll(() => cards.nth(2).locator('.spinner').count()).toBe(1);
  const failed = stepItem(3, {
    name: 'Get user',
    relPath: 'users/get-user.yaml',
    url: 'https://jsonplaceholder.typicode.com/users/1',
    vars: { userName: 'Leanne Graham', code: '200', token: `eyJ${'x'.repeat(140)}` },
    tests: [{ name: 'status is 200', passed: true }, { name: 'has posts', passed: false, error: 'expected undefined to exist' }],
    logs: [{ level: 'info', text: 'user 1 loaded' }],
  });
  await app.emit('scenario:item', failed);
  await expect.poll(() => cards.nth(2).getAttribute('class')).toContain('failed');
  await finish(app, 'RunScenario', summary([stepItem(1), failed], { stopped: true }));
  await expect.poll(() => flat(view.locator('.result-line'))).toBe('тестов пройдено 2 упало 1 1.25 с остановлен на ошибке');
  // Pauses and disabled steps take no result.
  expect(await cards.nth(1).locator('.step-result').count()).toBe(0);
  expect(await cards.nth(3).locator('.step-result').count()).toBe(0);
  await cards.nth(2).getByTitle('Результат шага').click();
  const vars = cards.nth(2).locator('.step-vars');
  await expect.poll(() => vars.innerText()).toContain('userName = Leanne Graham');
  expect(await vars.locator('.step-var-value').last().innerText()).toBe(`eyJ${'x'.repeat(116)}…`);
  await shot(app, 'scenario');

  // A dropped folder brings its requests, but not the WebSocket one.
  await app.row('users').dragTo(view.locator('.scenario-steps'));
  await expect.poll(() => cards.count()).toBe(7);
  expect(await cards.locator('.step-label').allInnerTexts()).toEqual(['List users', 'Пауза 500 мс', 'Read user', 'Create user', 'List users', 'Get user', 'Create user']);

  // Leaving with unsaved edits saves them.
  await page.keyboard.press('Escape');
  await expect.poll(() => view.count()).toBe(0);
  const [, left] = await app.waitForCall('SaveScenario', 2);
  expect((left[0] as { steps: { request: string }[] }).steps.map((s) => s.request)).toEqual([
    'users/list-users.yaml',
    '',
    'users/get-user.yaml',
    'users/create-user.yaml',
    'users/list-users.yaml',
    'users/get-user.yaml',
    'users/create-user.yaml',
  ]);
  expect(app.errors).toEqual([]);
}, LONG);

test('one run at a time across collection runs and scenarios; a new scenario; ru → en → ky', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await page.getByRole('button', { name: 'Запустить коллекцию' }).click();
  const runner = page.locator('.runner-view');
  await runner.getByRole('button', { name: 'Запустить', exact: true }).click();
  await app.waitForCall('RunCollection');

  await page.locator('.scenario-row').click();
  const view = page.locator('.scenario-view');
  const run = view.getByRole('button', { name: 'Запустить', exact: true });
  await expect.poll(() => run.isDisabled()).toBe(true);
  expect(await run.getAttribute('title')).toBe('Уже идёт другой прогон');
  await finish(app, 'RunCollection', summary([]));
  await expect.poll(() => run.isDisabled()).toBe(false);
  await run.click();
  await app.waitForCall('RunScenario');
  await page.getByRole('button', { name: 'Запустить коллекцию' }).click();
  const again = runner.getByRole('button', { name: 'Запустить снова' });
  await expect.poll(() => again.isDisabled()).toBe(true);
  expect(await again.getAttribute('title')).toBe('Уже идёт другой прогон');
  await finish(app, 'RunScenario', summary([]));
  await expect.poll(() => again.isDisabled()).toBe(false);
  expect(await app.calls('RunCollection')).toHaveLength(1);
  expect(await app.calls('RunScenario')).toHaveLength(1);

  await page.getByRole('button', { name: 'Новый сценарий' }).click();
  await expect.poll(() => app.dialog().locator('.dialog-title').innerText()).toBe('Новый сценарий');
  await page.keyboard.type('  Checkout ');
  await page.keyboard.press('Enter');
  const saves = await app.waitForCall('SaveScenario');
  expect(saves).toEqual([[{ relPath: '', name: 'Checkout', docs: '', continueOnFail: false, steps: [] }]]);
  await expect.poll(() => view.locator('.tool-sub').innerText()).toBe('scenarios/checkout.scenario.yaml');
  await expect.poll(() => page.locator('.scenario-row.selected').innerText()).toContain('Checkout');
  expect(await page.locator('.scenario-row').count()).toBe(2);

  // The toasts of the two runs were shown in Russian; they go first.
  while ((await page.locator('.toast').count()) > 0) await page.locator('.toast button').first().click();
  await page.keyboard.press('Control+Comma');
  await app.dialog().getByRole('combobox', { name: 'Язык' }).selectOption('en');
  await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe('en');
  await page.keyboard.press('Escape');
  await expect.poll(() => view.locator('.tool-hints').innerText()).toContain('Add requests in the order you need.');
  const english = await page.locator('body').innerText();
  expect(english.match(/.*\p{Script=Cyrillic}.*/gu) ?? []).toEqual([]);
  await page.keyboard.press('Control+Comma');
  await app.dialog().getByRole('combobox', { name: 'Language' }).selectOption('ky');
  await page.keyboard.press('Escape');
  await expect.poll(() => view.getByRole('button', { name: 'Иштетүү', exact: true }).count()).toBe(1);
  expect(await page.locator('.scenario-list-toggle').innerText()).toContain('СЦЕНАРИЙЛЕР');
  expect(app.errors).toEqual([]);
});
