import { expect, test } from 'vitest';
import { openApp } from './harness';
import { finish, flat, shot } from './runs';

function stats(seconds: number, extra: Record<string, unknown> = {}) {
  const series = Array.from({ length: seconds }, (_, t) => ({ t, rps: 180 + ((t * 37) % 40), errors: t % 4 === 3 ? 2 : 0, p95: t === 7 ? 420 : 40 + ((t * 13) % 25) }));
  return {
    done: false,
    stopped: false,
    elapsedMs: seconds * 1000,
    progress: seconds / 30,
    workers: 20,
    total: seconds * 200,
    ok: seconds * 200 - 7,
    failed: 7,
    rps: 196.4,
    bytes: 5_400_000,
    latency: { min: 0.82, avg: 31.4, p50: 28, p90: 55.2, p95: 61.7, p99: 388, max: 1210 },
    statuses: [
      { code: 200, count: seconds * 200 - 7 },
      { code: 503, count: 7 },
    ],
    errors: [{ code: 503, message: 'status 503', count: 7 }],
    series,
    ...extra,
  };
}

test('a load test of an open request with unsaved edits: clamped form, duration mode, live charts', async () => {
  const app = await openApp({ theme: 'dark' });
  const { page } = app;
  await app.openDemo();
  await page.getByRole('combobox', { name: 'Окружение' }).selectOption('dev.yaml');
  await app.row('users/get-user.yaml').click();
  await page.locator('#request-address').fill('{{baseUrl}}/users/:id?verbose=1');
  await app.row('users/get-user.yaml').click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Нагрузочный тест' }).click();
  const view = page.locator('.load-view');
  await expect.poll(() => view.locator('.tool-title').innerText()).toBe('Нагрузочный тест: Get user');
  expect(await flat(view.locator('.tool-sub'))).toBe('GET {{baseUrl}}/users/:id?verbose=1');
  expect(await view.locator('.load-warning').innerText()).toBe('Нагружайте только свои серверы или те, на тест которых у вас есть разрешение');

  const field = (name: string) => view.getByRole('spinbutton', { name, exact: true });
  const workers = field('Потоков');
  for (const [typed, shown] of [
    ['0', '1'],
    ['501', '500'],
    ['20', '20'],
  ]) {
    await workers.fill(typed);
    await expect.poll(() => workers.inputValue()).toBe(shown);
  }
  await field('Запросов').fill('2000000');
  await expect.poll(() => field('Запросов').inputValue()).toBe('1000000');
  await view.getByRole('combobox', { name: 'Режим' }).selectOption('duration');
  await expect.poll(() => field('Секунд').inputValue()).toBe('30');
  await view.getByRole('button', { name: 'Запустить', exact: true }).click();
  const [[request]] = await app.waitForCall('LoadRun');
  expect(request).toMatchObject({ rel: 'users/get-user.yaml', envFile: 'dev.yaml', workers: 20, count: 0, durationSec: 30, rampSec: 0, rate: 0, scripts: false });
  expect((request as { request: unknown }).request).toMatchObject({ url: '{{baseUrl}}/users/:id', params: [{ name: 'verbose', value: '1' }] });

  await app.emit('load:stats', stats(12));
  await expect.poll(() => flat(view.locator('.load-status'))).toBe('12.00 с потоков 20 получено 5.15 МБ');
  expect(await view.locator('.load-card-value').allInnerTexts()).toEqual(['2400', '196.4', '0.3 %', '62 мс']);
  expect(await view.locator('.load-chart polyline').count()).toBe(2);
  expect(await view.locator('.load-error-bar').count()).toBe(3);
  const chart = view.locator('.load-chart svg').last();
  const box = (await chart.boundingBox())!;
  // The seventh second's peak, at 44 + 7.5 / 12 of the plot width.
  await page.mouse.move(box.x + 44 + ((box.width - 52) * 7.5) / 12, box.y + 60);
  await expect.poll(() => flat(view.locator('.load-tooltip'))).toBe('7 с RPS: 199.0 p95: 420 мс ошибки 2');

  await finish(app, 'LoadRun', stats(30, { done: true, progress: 1 }));
  await expect.poll(() => flat(view.locator('.load-status'))).toBe('30.00 с получено 5.15 МБ завершён');
  expect(await flat(view.locator('.load-count-row').first())).toBe('200 5993 100 %');
  await page.mouse.move(box.x + box.width / 2, box.y + 40);
  await shot(app, 'load');
  expect(await view.getByRole('button', { name: 'Запустить снова' }).count()).toBe(1);
  await page.keyboard.press('Escape');
  await expect.poll(() => view.count()).toBe(0);
  expect(app.errors).toEqual([]);
});
