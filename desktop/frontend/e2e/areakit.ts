// Helpers of the settings, import, cookies and agents tests: screenshots under the build tree and
// the stand-in's records of those areas.

import { join } from 'node:path';
import { inject } from 'vitest';
import type { AppPage } from './harness';

export function shot(app: AppPage, name: string, selector = '.dialog-layer.active .dialog') {
  const path = join(inject('screenshots'), `${name}.png`);
  return app.page.locator(selector).screenshot({ path, animations: 'disabled' });
}

/** Opens the sidebar's "More" menu and picks an item. */
export async function sidebarMenu(app: AppPage, item: string) {
  await app.page.locator('.sidebar-header').getByRole('button', { name: 'Ещё' }).click();
  await app.page.getByRole('menuitem', { name: item }).click();
}

/** The texts of the toasts shown now. */
export function toasts(app: AppPage): Promise<string[]> {
  return app.page.locator('.toast-text').allInnerTexts();
}
