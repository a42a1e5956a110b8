import { expect, test } from 'vitest';
import { openApp, type AppPage } from './harness';

const DEMO = '/home/user/.config/corvane/demo';

/** Files dragged over and dropped on the element at `selector`, as the page sees them. */
function pageDrop(app: AppPage, selector: string, files: { name: string; text: string }[]) {
  return app.page.evaluate(
    ([sel, list]) => {
      const target = document.querySelector(sel as string)!;
      const data = new DataTransfer();
      for (const f of list as { name: string; text: string }[]) data.items.add(new File([f.text], f.name));
      for (const type of ['dragenter', 'dragover', 'drop']) {
        target.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true, clientX: 400, clientY: 300 }));
      }
    },
    [selector, files] as const,
  );
}

const importDialog = (app: AppPage) => app.page.locator('.dialog-layer.active [data-dialog-kind="import"]');

test('a dropped collection folder opens; any other folder goes to the import dialog', async () => {
  const app = await openApp({ dirs: ['/home/user/exports'] });
  const { page } = app;
  await page.locator('.welcome').waitFor();
  await app.drop(['/home/user/exports']);
  await importDialog(app).waitFor();
  await expect.poll(() => app.calls('ImportFromPath')).toEqual([['/home/user/exports']]);
  expect(await app.calls('OpenCollection')).toEqual([['/home/user/exports', false]]);

  // With the import dialog open, a drop reopens it with the new path.
  await app.drop([DEMO]);
  await expect.poll(() => app.calls('ImportFromPath')).toEqual([['/home/user/exports'], [DEMO]]);
  await importDialog(app).waitFor();
  expect(await page.locator('.dialog-layer').count()).toBe(1);
  await app.dialog().getByTestId('import-preview').waitFor();
  await page.keyboard.press('Escape');

  await app.drop([DEMO]);
  await app.row('users').waitFor();
  expect(app.errors).toEqual([]);
});

test('a drop outside every zone is ignored while another dialog is open; a zone always gets it', async () => {
  const app = await openApp();
  const { page } = app;
  await app.openDemo();
  await page.keyboard.press('Control+KeyE');
  await page.locator('[data-dialog-kind="envs"]').waitFor();
  await app.drop(['/somewhere/file.json']);
  await page.waitForTimeout(100);
  expect(await app.calls('OpenCollection')).toEqual([]);
  expect(await page.locator('.dialog-layer').count()).toBe(1);

  // A path zone inside the dialog: the page marks it while files are over it, the shell's report reaches it.
  await page.evaluate(() => {
    const zone = document.createElement('div');
    zone.id = 'zone';
    zone.dataset.filedrop = 'path';
    zone.style.height = '40px';
    zone.addEventListener('corvane:filedrop', (e) => {
      (window as unknown as { dropped: unknown }).dropped = (e as CustomEvent).detail;
    });
    document.querySelector('.dialog-layer.active .dialog-body')!.appendChild(zone);
    const data = new DataTransfer();
    data.items.add(new File(['x'], 'file.json'));
    zone.dispatchEvent(new DragEvent('dragover', { dataTransfer: data, bubbles: true, cancelable: true }));
  });
  expect(await page.evaluate(() => document.body.classList.contains('file-dragging'))).toBe(true);
  expect(await page.locator('#zone.filedrop-over').count()).toBe(1);
  await app.drop(['/somewhere/file.json']);
  expect(await page.evaluate(() => (window as unknown as { dropped: unknown }).dropped)).toEqual({ paths: ['/somewhere/file.json'] });
  expect(await page.locator('#zone.filedrop-over').count()).toBe(0);
  expect(app.errors).toEqual([]);
});

test('a page drop without the shell’s report imports the file’s text; with the report it is handled once', async () => {
  const app = await openApp();
  const { page } = app;
  await page.locator('.welcome').waitFor();
  await pageDrop(app, '.welcome-drop', [{ name: 'export.json', text: '{"info":{}}' }]);
  await importDialog(app).waitFor();
  await expect.poll(() => app.calls('ImportFromFile')).toEqual([['export.json', '{"info":{}}']]);
  await app.dialog().getByTestId('import-preview').waitFor();
  await page.keyboard.press('Escape');

  // The shell reports first, the page's own drop follows: one opening, no import dialog.
  await app.drop([DEMO]);
  await pageDrop(app, '.app', [{ name: 'demo', text: '' }]);
  await app.row('users').waitFor();
  await page.waitForTimeout(500);
  expect(await page.locator('.dialog-layer').count()).toBe(0);
  expect(await app.calls('OpenCollection')).toEqual([[DEMO, false]]);
  expect(app.errors).toEqual([]);
});

test('a collection dropped over unsaved tabs asks to save them first', async () => {
  const app = await openApp();
  const { page } = app;
  // A second collection the stand-in knows, then the demo opened as a person does.
  await page.evaluate(() => (window as unknown as { main: { OpenCollection(d: string, c: boolean): Promise<unknown> } }).main.OpenCollection('/home/user/other', true));
  await app.openDemo();
  await app.row('users/list-users.yaml').click();
  await page.locator('#request-address').fill('{{baseUrl}}/users?edited=1');
  await expect.poll(() => page.title()).toBe('● Demo API — Corvane');

  await app.drop(['/home/user/other']);
  await expect.poll(() => app.dialog().locator('.dialog-title').innerText()).toBe('Несохранённые изменения');
  expect(await app.calls('OpenCollection')).toEqual([['/home/user/other', true]]);
  await app.dialog().getByRole('button', { name: 'Сохранить и продолжить' }).click();
  const [[saved]] = await app.waitForCall('SaveRequest');
  expect(saved).toMatchObject({ relPath: 'users/list-users.yaml', params: [{ name: 'edited', value: '1' }] });
  await expect.poll(() => app.calls('OpenCollection')).toEqual([['/home/user/other', true], ['/home/user/other', false]]);
  await expect.poll(() => page.title()).toBe('other — Corvane');
  expect(app.errors).toEqual([]);
});
