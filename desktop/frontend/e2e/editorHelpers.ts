// Steps the request editor's browser tests share.

import type { AppPage } from './harness';

/** A new request made with the new request dialog in the top folder. */
export async function newRequest(app: AppPage, name: string, type: RegExp, address: string) {
  const { page } = app;
  await page.keyboard.press('Control+KeyN');
  const dialog = app.dialog();
  await dialog.locator('#nr-name').waitFor();
  await dialog.locator('#nr-paste').fill(address);
  await dialog.locator('#nr-name').fill(name);
  await dialog.getByRole('radio', { name: type }).click();
  await dialog.getByRole('button', { name: 'Создать' }).click();
  await page.locator('.tabbar-tab[aria-selected="true"] .tabbar-name', { hasText: name }).waitFor();
}

/** Opens a request from the tree and waits for its editor. */
export async function openRequest(app: AppPage, path: string) {
  await app.row(path).click();
  await app.page.locator(`.tabbar-tab[data-path="${path}"][aria-selected="true"]`).waitFor();
  await app.page.locator('#request-address').waitFor();
}

export const section = (app: AppPage, name: RegExp) => app.page.locator('.section-tabs').getByRole('tab', { name });
