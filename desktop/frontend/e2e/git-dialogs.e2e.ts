// The Git dialogs: new branch, server, remotes and clone, each answered with Enter.

import { expect, test } from 'vitest';
import { gitState, openGit, panel, shot } from './gitkit';
import { openApp } from './harness';

test('a new branch: spaces become hyphens, bad names are refused, Enter creates', async () => {
  const app = await openGit(gitState());
  const { page } = app;
  await panel(app).locator('.git-branch-btn').click();
  await panel(app).getByText('Новая ветка…').click();
  const dialog = app.dialog();
  const name = dialog.locator('input');
  const error = dialog.locator('.git-field-error');
  await name.pressSequentially('fix login');
  expect(await name.inputValue()).toBe('fix-login');
  for (const [typed, message] of [
    ['dev', 'Такая ветка уже есть'],
    ['a..b', 'Недопустимое имя ветки'],
    ['topic.lock', 'Недопустимое имя ветки'],
    ['/topic', 'Недопустимое имя ветки'],
    ['topic/', 'Недопустимое имя ветки'],
    ['-f', 'Недопустимое имя ветки'],
  ]) {
    await name.fill(typed);
    await expect.poll(() => error.innerText(), { message: typed }).toBe(message);
    await name.press('Enter');
  }
  expect(await app.calls('GitCreateBranch')).toEqual([]);
  const from = dialog.getByRole('combobox');
  expect(await from.locator('option').allInnerTexts()).toEqual(['feature/users (текущая)', 'main']);
  await name.fill('feature/users-api');
  await shot(app, 'dialog-branch');
  await from.selectOption('main');
  await name.press('Enter');
  await page.getByText('Ветка «feature/users-api» создана').waitFor();
  expect(await app.calls('GitCreateBranch')).toEqual([['feature/users-api', 'main']]);
  expect(await page.locator('.dialog-layer').count()).toBe(0);
  expect(app.errors).toEqual([]);
});

test('the server dialog takes network addresses only; the remotes dialog also local ones', async () => {
  const app = await openGit(gitState({}, { remote: '', remoteName: '', remotes: [], upstream: '' }));
  const { page } = app;
  const p = panel(app);
  await p.getByRole('button', { name: 'Подключить' }).click();
  const dialog = app.dialog();
  const address = dialog.locator('input');
  const connect = dialog.getByRole('button', { name: 'Подключить' });
  for (const bad of ['file:///srv/git/api.git', '/srv/git/api.git', 'https://github.com/team/my api.git']) {
    await address.fill(bad);
    expect(await connect.isDisabled(), bad).toBe(true);
  }
  await address.fill(' git@github.com:team/api.git ');
  await shot(app, 'dialog-remote');
  await address.press('Enter');
  await page.getByText('Репозиторий подключён — закоммитьте изменения и отправьте их на сервер').waitFor();
  expect(await app.calls('GitAddRemote')).toEqual([['git@github.com:team/api.git']]);
  expect(await app.calls('GitInit')).toEqual([]);

  // The address comes back as the program gives it (secrets masked) and goes back unchanged.
  await page.evaluate(() => {
    const st = window.__standin!.state.git.status!;
    st.remote = 'https://timur:***@git.local/team/api.git';
    st.remotes = [{ name: 'origin', url: st.remote, webUrl: '' }];
  });
  await page.getByRole('tab', { name: 'Запросы' }).click();
  await page.getByRole('tab', { name: 'Git' }).click();
  await p.getByRole('button', { name: 'Ещё' }).click();
  await page.locator('.context-menu').getByText('Удалённые репозитории…').click();
  const rows = dialog.locator('.git-remote');
  await rows.first().waitFor();
  expect(await rows.first().innerText()).toContain('https://timur:***@git.local/team/api.git');
  expect(await rows.first().locator('.git-remote-main').innerText()).toBe('основной');

  // Adding: the name's rule, a local path accepted.
  const [addName, addAddress] = [dialog.locator('.git-remote-add input').nth(0), dialog.locator('.git-remote-add input').nth(1)];
  expect(await addName.inputValue()).toBe('');
  await addName.fill('origin');
  await dialog.getByText('Такое имя уже есть').waitFor();
  await addName.fill('-backup');
  await dialog.getByText('Имя: латиница, цифры, «-», «_», «.»').waitFor();
  await addName.fill('backup');
  await addAddress.fill('/srv/git/api.git');
  await addAddress.press('Enter');
  await page.getByText('Удалённый репозиторий backup добавлен').waitFor();
  expect(await app.calls('GitSetRemote')).toEqual([['backup', '/srv/git/api.git']]);
  await expect.poll(() => rows.count()).toBe(2);
  expect(await addName.inputValue()).toBe('');
  await shot(app, 'dialog-remotes');

  // Editing: Escape leaves the edit, not the dialog; an unchanged address is not sent again.
  await rows.nth(1).getByRole('button', { name: 'Изменить' }).click();
  await rows.nth(1).locator('input').first().press('Escape');
  expect(await dialog.count()).toBe(1);
  await expect.poll(() => rows.nth(1).locator('input').count()).toBe(0);
  await rows.nth(1).getByRole('button', { name: 'Изменить' }).click();
  const editName = rows.nth(1).locator('input').first();
  await editName.fill('origin');
  expect(await rows.nth(1).getByRole('button', { name: 'Сохранить' }).isDisabled()).toBe(true);
  await editName.fill('mirror');
  await editName.press('Enter');
  await expect.poll(() => app.calls('GitRenameRemote')).toEqual([['backup', 'mirror']]);
  expect(await app.calls('GitSetRemote')).toHaveLength(1);

  await rows.nth(1).getByRole('button', { name: 'Удалить' }).click();
  expect(await page.locator('.dialog-layer.active .confirm-message').innerText()).toBe(
    'Удалённый репозиторий mirror будет отключён от коллекции. Сам репозиторий на сервере и ваши коммиты останутся.',
  );
  await page.locator('.dialog-layer.active').getByRole('button', { name: 'Удалить' }).click();
  await page.getByText('Удалённый репозиторий mirror удалён').waitFor();
  await dialog.getByRole('button', { name: 'Закрыть' }).last().click();
  await expect.poll(() => page.locator('.dialog-layer').count()).toBe(0);
  expect(app.errors).toEqual([]);
});

test('clone: the folder and its preview, errors in the dialog, a login asked twice', async () => {
  const app = await openApp();
  const { page } = app;
  await page.evaluate(() => {
    window.__standin!.override('GetConfig', () => ({ ...window.__standin!.state.config, baseDir: '/home/user/work/' }));
    window.__standin!.override('PickDirectory', () => '');
  });
  await page.getByText('Клонировать').first().click();
  const dialog = app.dialog();
  await dialog.locator('.dialog-title', { hasText: 'Клонировать репозиторий' }).waitFor();
  const [address, folder] = [dialog.locator('input').nth(0), dialog.locator('input').nth(1)];
  await expect.poll(() => folder.inputValue()).toBe('/home/user/work/');
  await address.fill('https://github.com/team/api.git');
  expect(await dialog.locator('.git-preview').innerText()).toBe('→ /home/user/work/api');
  // An empty answer of the folder chooser changes nothing.
  await folder.click();
  await expect.poll(() => app.calls('PickDirectory')).toEqual([['Куда клонировать']]);
  expect(await folder.inputValue()).toBe('/home/user/work/');
  await shot(app, 'dialog-clone');

  await page.evaluate(() => window.__standin!.override('GitClone', () => { throw 'папка /home/user/work/api уже существует и не пуста'; }));
  await address.press('Enter');
  await dialog.getByText('Не удалось клонировать').waitFor();
  expect(await dialog.locator('.alert .git-message').innerText()).toBe('папка /home/user/work/api уже существует и не пуста');

  // The server wants a login; a refused one asks again, saying so.
  await page.evaluate(() => {
    let attempt = 0;
    window.__standin!.override('GitClone', (url: string, dir: string) => {
      attempt++;
      if (attempt <= 2) throw `GIT_AUTH_REQUIRED|github.com|fatal: Authentication failed for '${url}'`;
      const path = `${dir.replace(/\/+$/, '')}/api`;
      window.__standin!.state.collections.set(path, { path, name: 'api', settings: { name: 'api' }, environments: [], items: [], requests: new Map(), problems: [] });
      return path;
    });
  });
  await dialog.getByRole('button', { name: 'Клонировать' }).click();
  const auth = page.locator('.dialog-layer.active .dialog');
  await auth.locator('.dialog-title', { hasText: 'Доступ к Git-серверу' }).waitFor();
  expect(await auth.locator('.git-message').innerText()).toBe("fatal: Authentication failed for 'https://github.com/team/api.git'");
  expect(await page.locator('.dialog-layer').count()).toBe(2);
  await auth.locator('input[type="password"]').fill('wrong');
  await auth.locator('input[type="password"]').press('Enter');
  await expect.poll(() => auth.locator('.git-message').innerText()).toBe(
    "Сервер отклонил логин или токен. fatal: Authentication failed for 'https://github.com/team/api.git'",
  );
  await auth.locator('input[type="password"]').fill('right');
  await auth.getByRole('button', { name: 'Сохранить и повторить' }).click();
  await page.locator('.sidebar').waitFor();
  await expect.poll(() => page.locator('.dialog-layer').count()).toBe(0);
  expect(await app.calls('OpenCollection')).toEqual([['/home/user/work/api', false]]);
  expect(await app.calls('GitSetCredential')).toEqual([
    ['github.com', '', 'wrong'],
    ['github.com', '', 'right'],
  ]);
  expect(app.errors).toEqual([]);
});
