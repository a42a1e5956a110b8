// The Git panel's work: committing, saving first, a server asking for access, history, merging branches.

import { expect, test } from 'vitest';
import { change, gitState, openGit, panel, reshow, shot } from './gitkit';

test('committing: the message keys, the suggestion, a missing identity and its retry', async () => {
  const app = await openGit(gitState({}, { changes: [change('users/get-user.yaml')], userName: '', userEmail: '' }));
  const { page } = app;
  const p = panel(app);
  await p.getByText('Не заданы имя и e-mail для коммитов.').waitFor();
  const box = p.locator('#commit-message');
  expect(await box.getAttribute('placeholder')).toBe('Что изменилось? (Ctrl+Enter — коммит)');
  await p.getByRole('button', { name: 'Составить сообщение по изменениям' }).click();
  await expect.poll(() => box.inputValue()).toBe('Обновить запрос «Получить пользователя»');

  // The first commit meets a missing identity: the dialog, then the same commit again.
  await page.evaluate(() => {
    const commit = window.__standin!.handlers.GitCommit;
    let left = 1;
    window.__standin!.override('GitCommit', (...args: unknown[]) => {
      if (left-- > 0) throw 'GIT_IDENTITY_MISSING';
      return commit(...args);
    });
  });
  await box.fill('  Add the users request  ');
  await box.press('Control+Enter');
  await app.dialog().locator('.dialog-title', { hasText: 'Автор коммитов' }).waitFor();
  const fields = app.dialog().locator('input');
  await fields.nth(0).fill('Timur Bekov');
  await fields.nth(1).fill('timur@');
  expect(await app.dialog().getByRole('button', { name: 'Сохранить' }).isDisabled()).toBe(true);
  await fields.nth(1).fill('timur@example.com');
  await shot(app, 'dialog-identity');
  await fields.nth(1).press('Enter');
  await page.getByText('Закоммичено').waitFor();
  expect(await app.calls('GitSetIdentity')).toEqual([['Timur Bekov', 'timur@example.com']]);
  expect(await app.calls('GitCommit')).toEqual([
    ['Add the users request', false],
    ['Add the users request', false],
  ]);
  // The message is cleared and the box is gone with the changes.
  await expect.poll(() => p.locator('.git-commit').count()).toBe(0);
  expect(await page.evaluate(() => window.__standin!.state.git.status!.changes.length)).toBe(0);

  // Ctrl+Shift+Enter commits and pushes.
  await reshow(app, gitState({}, { changes: [change('users/get-user.yaml')] }));
  await box.fill('Second');
  await box.press('Control+Shift+Enter');
  await page.getByText('Закоммичено и отправлено').waitFor();
  expect((await app.calls('GitCommit')).at(-1)).toEqual(['Second', true]);
  expect(await box.count()).toBe(0);
  expect(app.errors).toEqual([]);
});

test('saving first: unsaved tabs are offered for saving, and declining still pulls', async () => {
  const app = await openGit(gitState({}, { behind: 2 }));
  const { page } = app;
  const p = panel(app);
  await page.getByRole('tab', { name: 'Запросы' }).click();
  await app.row('users/get-user.yaml').click();
  await page.locator('#request-address').fill('{{baseUrl}}/users/2');
  await page.getByRole('tab', { name: 'Git' }).click();
  await p.getByRole('button', { name: /Получить/ }).click();
  expect(await app.dialog().locator('.confirm-message').innerText()).toBe(
    'Сначала сохраните вкладки: Git работает с файлами на диске, несохранённые правки в операцию не попадут.',
  );
  await app.dialog().getByRole('button', { name: 'Продолжить без сохранения' }).click();
  await page.getByText('Ветка обновлена').waitFor();
  expect(await app.calls('SaveRequest')).toEqual([]);
  expect(await app.calls('GitPull')).toHaveLength(1);

  // Saving and going on saves the tab before the operation.
  await reshow(app, gitState({}, { changes: [change('users/get-user.yaml')] }));
  await p.locator('#commit-message').fill('Change');
  await p.getByRole('button', { name: 'Закоммитить' }).click();
  await app.dialog().getByRole('button', { name: 'Сохранить и продолжить' }).click();
  await page.getByText('Закоммичено').waitFor();
  expect(await app.calls('SaveRequest')).toHaveLength(1);
  expect(app.errors).toEqual([]);
});

test('a push the server refuses asks for access, then pushes again under the same label', async () => {
  const app = await openGit(gitState({}, { ahead: 1 }));
  const { page } = app;
  const p = panel(app);
  await page.evaluate(() => {
    let first = true;
    window.__standin!.override('GitPush', () => {
      if (first) {
        first = false;
        throw 'GIT_AUTH_REQUIRED|github.com|remote: Invalid username or token.|fatal: Authentication failed';
      }
      return new Promise((resolve) => setTimeout(resolve, 400));
    });
  });
  await p.getByRole('button', { name: /^Отправить/ }).click();
  const dialog = app.dialog();
  await dialog.locator('.dialog-title', { hasText: 'Доступ к Git-серверу' }).waitFor();
  expect(await dialog.locator('.git-message').innerText()).toBe('remote: Invalid username or token.|fatal: Authentication failed');
  const [server, login] = [dialog.locator('input').nth(0), dialog.locator('input').nth(1)];
  expect(await server.inputValue()).toBe('github.com');
  await expect.poll(() => page.evaluate(() => document.activeElement === document.querySelectorAll('.dialog input')[1])).toBe(true);
  expect(await dialog.locator('.git-help').innerText()).toMatch(/^GitHub: Settings → Developer settings/);
  await shot(app, 'dialog-git-auth');
  await login.fill('timur');
  const token = dialog.locator('input[type="password"]');
  await token.fill('ghp_secret123');
  await dialog.getByRole('button', { name: 'Показать' }).click();
  expect(await dialog.locator('.secret-field input').getAttribute('type')).toBe('text');
  await dialog.locator('.secret-field input').press('Enter');
  await p.getByText('Отправка…').waitFor();
  await page.getByText('Доступ к github.com сохранён').waitFor();
  await page.getByText('Изменения отправлены').waitFor();
  expect(await app.calls('GitSetCredential')).toEqual([['github.com', 'timur', 'ghp_secret123']]);
  expect(await app.calls('GitPush')).toHaveLength(2);
  // The token shows nowhere: not in a toast, not in the title.
  expect(await page.locator('body').innerText()).not.toContain('ghp_secret123');
  expect(await page.title()).not.toContain('ghp_secret123');

  // The instructions follow the server typed.
  await page.evaluate(() => window.__standin!.override('GitFetch', () => { throw 'GIT_AUTH_REQUIRED|gitlab.company.ru|denied'; }));
  await p.getByRole('button', { name: 'Проверить сервер на новые коммиты (fetch)' }).click();
  await expect.poll(() => dialog.locator('.git-help strong').textContent()).toBe('GitLab: ');
  await dialog.locator('input').nth(0).fill('bitbucket.org');
  await expect.poll(() => dialog.locator('.git-help strong').textContent()).toBe('Bitbucket: ');
  await dialog.locator('input').nth(0).fill('git.company.com');
  await expect.poll(() => dialog.locator('.git-help strong').count()).toBe(0);
  expect(await dialog.getByRole('button', { name: 'Сохранить и повторить' }).isDisabled()).toBe(true);
  expect(app.errors).toEqual([]);
});

test('history: 30 at a time, one commit open with its files and hash', async () => {
  const app = await openGit(gitState());
  const { page } = app;
  const p = panel(app);
  await page.evaluate(() => {
    const log = window.__standinGit!.log;
    const first = log[0];
    window.__standinGit!.log = Array.from({ length: 35 }, (_, i) => ({ ...first, hash: `${i}`.padStart(40, 'a'), short: `${i}`.padStart(7, 'a'), subject: `Commit ${i}` }));
  });
  await reshow(app, gitState());
  await expect.poll(() => p.locator('.git-log-entry').count()).toBe(30);
  await p.getByRole('button', { name: 'Показать ещё' }).click();
  await expect.poll(() => p.locator('.git-log-entry').count()).toBe(35);
  expect(await p.getByRole('button', { name: 'Показать ещё' }).count()).toBe(0);
  expect(await app.calls('GitLog')).toContainEqual([30, 30]);

  const row = p.locator('.git-log-row').first();
  expect(await row.getAttribute('title')).toMatch(/^a{39}0\nTimur Bekov <timur@example\.com>\n/);
  await row.click();
  await p.locator('.git-commit-files .git-file').waitFor();
  expect(await app.calls('GitCommitFiles')).toEqual([['a'.repeat(39) + '0']]);
  await p.locator('.git-commit-files .git-file').click();
  await expect.poll(() => page.locator('.git-view-subtitle').innerText()).toBe('Коммит aaaaaaa: слева — до, справа — после');
  expect((await app.calls('GitCommitDiff')).at(-1)).toEqual(['a'.repeat(39) + '0', 'users/get-user.yaml']);
  // Opening another commit closes the first; the files of a commit are read once.
  await p.locator('.git-log-row').nth(1).click();
  await row.click();
  expect(await p.locator('.git-log-entry.open').count()).toBe(1);
  expect(await app.calls('GitCommitFiles')).toHaveLength(2);
  await p.getByRole('button', { name: 'Копировать хеш' }).click();
  await page.getByText('Хеш скопирован').waitFor();
  expect(app.errors).toEqual([]);
});

test('merging branches: candidates, updating from one, merging into another', async () => {
  const app = await openGit(gitState());
  const { page } = app;
  const p = panel(app);
  await page.evaluate(() => localStorage.removeItem('corvane.git.mergeOpen'));
  await reshow(app, gitState());
  await p.getByRole('button', { name: 'Слияние веток' }).click();
  expect(await page.evaluate(() => localStorage.getItem('corvane.git.mergeOpen'))).toBe('1');
  const from = p.getByRole('combobox', { name: 'Слить в текущую ветку из' });
  expect(await from.locator('option').allInnerTexts()).toEqual(['ветка…', 'dev', 'main', 'release-1.2 ↓']);
  const merge = p.getByRole('button', { name: 'Слить', exact: true });
  expect(await merge.getAttribute('title')).toBe('Слить «…» в «feature/users»');
  expect(await merge.isDisabled()).toBe(true);
  await from.selectOption('release-1.2');
  await merge.click();
  await page.getByText('«release-1.2» слита в «feature/users»').waitFor();
  expect(await app.calls('GitUpdateFrom')).toEqual([['release-1.2']]);

  await page.evaluate(() => window.__standin!.override('GitMergeInto', () => true));
  await p.getByRole('combobox', { name: 'Влить текущую ветку в' }).selectOption('main');
  await p.getByRole('button', { name: 'Влить', exact: true }).click();
  expect(await app.dialog().locator('.dialog-title').innerText()).toBe('Влить «feature/users» в «main»');
  expect(await app.dialog().locator('.confirm-message').innerText()).toBe(
    'Ветка «feature/users» будет слита в «main» и отправлена на сервер. После этого вы вернётесь в «feature/users».',
  );
  await app.dialog().getByRole('button', { name: 'Влить' }).click();
  await page.getByText('Конфликты при слиянии в «main». Решите их и завершите слияние.').waitFor();
  expect(await app.calls('GitMergeInto')).toEqual([['main']]);

  // Uncommitted changes block both, and say why; the section remembers it was open.
  await reshow(app, gitState({}, { changes: [change('users/get-user.yaml')] }));
  await expect.poll(() => p.getByRole('button', { name: 'Влить', exact: true }).getAttribute('title')).toBe('Сначала закоммитьте или отложите изменения');
  await shot(app, 'branch-merge', '.sidebar');
  await p.getByRole('button', { name: 'Слияние веток' }).click();
  expect(await page.evaluate(() => localStorage.getItem('corvane.git.mergeOpen'))).toBe('0');
  expect(app.errors).toEqual([]);
});
