// Sending to the stand-in's response fixtures, for the tests of the response area.

import type { AppPage } from './harness';

/** Sends the list request to one of the stand-in's fixtures and waits until the answer shows. */
export async function sendFixture(app: AppPage, name: string, ready = '.response-viewer'): Promise<void> {
  const { page } = app;
  if ((await page.locator('#request-address').count()) === 0) {
    await app.row('users/list-users.yaml').click();
  }
  await page.locator('#request-address').fill(`https://api.example.com/fixture/${name}`);
  const before = (await app.calls('Send')).length;
  await page.keyboard.press('Control+Enter');
  await app.waitForCall('Send', before + 1);
  await page.waitForFunction(() => window.__standin!.calls.filter((c) => c.method === 'Send').at(-1)!.answered !== undefined);
  await page.locator(ready).first().waitFor();
}
