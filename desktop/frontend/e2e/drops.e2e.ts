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
