// The Git panel as a person uses it, over the stand-in answering each shape of the repository.

import { expect, test } from 'vitest';
import { change, gitState, openGit, panel, reshow, shot } from './gitkit';
import type { AppPage } from './harness';

const opened = (app: AppPage) => app.page.evaluate(() => (window as unknown as { opened?: string[] }).opened ?? []);
async function catchOpens(app: AppPage) {
  await app.page.evaluate(() => {
    const w = window as unknown as { opened: string[] };
    w.opened = [];
    window.open = (url?: string | URL) => {
      w.opened.push(String(url));
      return null;
    };
  });
}

test('the states before a repository: no Git, a folder of another user, a repository error, no repository', async () => {
  const app = await openGit(gitState({ available: false, isRepo: false, status: null, branches: [] }));
  const { page } = app;
  const p = panel(app);
  await catchOpens(app);
  await p.getByText('Git не найден на этом компьютере.').waitFor();
  await shot(app, 'state-no-git', '.sidebar');
  await p.getByRole('button', { name: 'Скачать Git' }).click();
  await expect.poll(() => opened(app)).toEqual(['https://git-scm.com/downloads']);

  await reshow(app, gitState({ isRepo: false, untrustedDir: '/srv/shared/api', repoError: 'detected dubious ownership' }));
  await p.getByText('Папка принадлежит другому пользователю').waitFor();
  expect(await p.locator('.git-path').innerText()).toBe('/srv/shared/api');
  await shot(app, 'state-untrusted', '.sidebar');
  await p.getByRole('button', { name: 'Доверять этой папке' }).click();
  await expect.poll(() => app.calls('GitTrust')).toEqual([['/srv/shared/api']]);
  // Trusted, the folder opens as a repository.
  await p.locator('.git-header').waitFor();

  await reshow(app, gitState({ isRepo: false, status: null, branches: [], repoError: 'fatal: not a git repository: <b>x</b>' }));
  await p.getByText('Git не может открыть репозиторий').waitFor();
  // Git's text is shown as text.
  expect(await p.locator('.git-message').innerText()).toBe('fatal: not a git repository: <b>x</b>');
  const reads = (await app.calls('GitState')).length;
  await p.getByRole('button', { name: 'Повторить' }).click();
  await expect.poll(async () => (await app.calls('GitState')).length).toBe(reads + 1);

  await reshow(app, gitState({ isRepo: false, status: null, branches: [] }));
  await p.getByText(/Папка коллекции ещё не в Git-репозитории/).waitFor();
  await shot(app, 'state-no-repo', '.sidebar');
  await page.evaluate(() => window.__standin!.override('GitInit', () => new Promise((resolve) => setTimeout(resolve, 300))));
  await p.getByRole('button', { name: 'Создать репозиторий' }).click();
  await expect.poll(() => p.getByRole('button', { name: 'Создать и подключить к серверу' }).isDisabled()).toBe(true);
  await p.getByText('Создание репозитория…').waitFor();
  await page.getByText('Репозиторий создан').waitFor();
  await reshow(app, gitState({ isRepo: false, status: null, branches: [] }));
  await p.getByRole('button', { name: 'Создать и подключить к серверу' }).click();
  expect(await app.dialog().locator('.dialog-title').innerText()).toBe('Создать репозиторий и подключить к серверу');
  expect(app.errors).toEqual([]);
});

test('a clean branch, changes, a detached head and a rebase (dark theme)', async () => {
  const app = await openGit(gitState(), { theme: 'dark' });
  const { page } = app;
  const p = panel(app);
  await catchOpens(app);

  // Clean and published, nothing ahead: the pull-request link.
  await p.getByText('Нет изменений').waitFor();
  expect(await p.locator('.git-commit').count()).toBe(0);
  expect(await p.getByRole('button', { name: /Отправить/ }).isDisabled()).toBe(true);
  await shot(app, 'state-clean', '.sidebar');
  await p.getByRole('button', { name: 'Создать Pull Request' }).click();
  await expect.poll(() => opened(app)).toEqual(['https://github.com/team/api/compare/feature/users?expand=1']);
  // An address that is not a web page never leaves for the browser.
  await page.evaluate(() => window.__standin!.override('GitPullRequestURL', () => 'javascript:alert(1)'));
  await p.getByRole('button', { name: 'Создать Pull Request' }).click();
  await expect.poll(() => app.calls('GitPullRequestURL').then((c) => c.length)).toBe(2);
  expect(await opened(app)).toHaveLength(1);

  const changes = [change('users/get-user.yaml'), change('users/new-user.yaml', '?'), change('environments/dev.yaml', 'D'), change('auth/login.yaml', 'R', 'old/login.yaml'), change('corvane.yaml', 'T')];
  await reshow(app, gitState({}, { changes, ahead: 2, behind: 1, stashes: 2, otherDirty: 3 }));
  await p.locator('.git-file').first().waitFor();
  expect(await p.locator('.git-file .git-letter').allInnerTexts()).toEqual(['M', 'N', 'D', 'R', 'T']);
  expect(await p.locator('.git-file').nth(3).getAttribute('title')).toBe('auth/login.yaml\n← old/login.yaml');
  expect(await p.locator('.git-ahead').innerText()).toContain('2 коммита не отправлены');
  expect(await p.locator('.git-ahead').innerText()).toContain('Сначала получите изменения, потом отправляйте.');
  await p.getByText('2 набора изменений отложено').waitFor();
  await p.getByText(/\+ 3 изменения вне папки коллекции/).waitFor();
  expect(await p.getByRole('button', { name: 'Создать Pull Request' }).count()).toBe(0);
  await shot(app, 'state-changes', '.sidebar');

  // A row opens its diff and stays marked; Enter on a row does the same.
  await p.locator('.git-file').first().click();
  await page.locator('.git-view[data-view-kind="diff"]').waitFor();
  await expect.poll(() => p.locator('.git-file.active').getAttribute('data-path')).toBe('users/get-user.yaml');
  await p.locator('.git-file').nth(1).focus();
  await page.keyboard.press('Enter');
  await expect.poll(() => page.locator('.git-view-title').innerText()).toBe('users/new-user.yaml');

  // Discarding a new file asks to delete it.
  await p.locator('.git-file').nth(1).hover();
  await p.locator('.git-file').nth(1).getByRole('button', { name: 'Отменить изменения' }).click();
  expect(await app.dialog().locator('.confirm-message').innerText()).toBe('Удалить новый файл «users/new-user.yaml»?');
  await app.dialog().getByRole('button', { name: 'Отменить изменения' }).click();
  await expect.poll(() => app.calls('GitDiscard')).toEqual([['users/new-user.yaml']]);
  // The diff of a file that is no longer changed closes.
  await expect.poll(() => page.locator('.git-view').count()).toBe(0);

  await reshow(app, gitState({}, { changes, detached: true, branch: '(detached)', upstream: '' }));
  await p.getByText(/Вы не на ветке \(detached HEAD\)/).waitFor();
  expect(await p.locator('.git-branch-name').innerText()).toBe('(без ветки)');
  expect(await p.getByRole('button', { name: /Получить/ }).isDisabled()).toBe(true);
  expect(await p.getByRole('button', { name: /Опубликовать/ }).isDisabled()).toBe(true);
  expect(await p.getByRole('button', { name: 'Слияние веток' }).count()).toBe(0);
  await p.locator('#commit-message').fill('Message');
  expect(await p.getByRole('button', { name: 'Закоммитить' }).isDisabled()).toBe(true);
  expect(await p.getByRole('button', { name: 'И отправить' }).isDisabled()).toBe(true);
  await shot(app, 'state-detached', '.sidebar');

  // Before the first commit: no branch merging, no history.
  await page.evaluate(() => {
    window.__standinGit!.log = [];
  });
  await reshow(app, { ...gitState({}, { initial: true, branch: 'master', upstream: '', changes }), branches: [] });
  await p.locator('.git-file').first().waitFor();
  expect(await p.getByRole('button', { name: 'Слияние веток' }).count()).toBe(0);
  expect(await p.getByText('История').count()).toBe(0);

  await reshow(app, gitState({}, { detached: true, rebasing: true, branch: '(detached)' }));
  await p.getByText(/В репозитории идёт rebase/).waitFor();
  expect(await p.getByText(/Вы не на ветке/).count()).toBe(0);
  await shot(app, 'state-rebasing', '.sidebar');
  expect(app.errors).toEqual([]);
});

test('merges: in progress, a merge-into stopped by conflicts, conflicts after a stash', async () => {
  const conflicts = [change('users/get-user.yaml', 'U'), change('environments/dev.yaml', 'U')];
  const app = await openGit(gitState({}, { merging: true, mergeMsg: "Merge branch 'release-1.2' into feature/users" }));
  const { page } = app;
  const p = panel(app);
  await p.getByText('Идёт слияние').waitFor();
  await p.getByText('Все конфликты решены.').waitFor();
  expect(await p.getByRole('button', { name: 'Слияние веток' }).count()).toBe(0);
  expect(await p.locator('.git-branch-btn').getAttribute('title')).toBe('Во время слияния ветку менять нельзя');
  await p.getByRole('button', { name: 'Завершить слияние' }).click();
  await page.getByText('Слияние завершено').waitFor();
  expect(await app.calls('GitContinueMerge')).toHaveLength(1);

  await reshow(app, gitState({}, { merging: true, conflicts, mergeMsg: "Merge branch 'feature/users' into main", branch: 'main', upstream: 'origin/main', mergeInto: { target: 'main', back: 'feature/users' } }));
  await p.getByText('Слияние «feature/users» в main').waitFor();
  await p.getByText('2 конфликта — нажмите на файл, чтобы решить.').waitFor();
  const finish = p.getByRole('button', { name: 'Завершить слияние' });
  expect(await finish.isDisabled()).toBe(true);
  expect(await finish.getAttribute('title')).toBe('Закоммитить слияние, отправить main и вернуться в «feature/users»');
  expect(await p.locator('.git-commit').count()).toBe(0);
  await shot(app, 'state-merge-into', '.sidebar');
  await p.getByRole('button', { name: 'Отменить', exact: true }).click();
  expect(await app.dialog().locator('.confirm-message').innerText()).toBe(
    'Вернуть main в состояние до слияния и вернуться в «feature/users»? Решения конфликтов будут потеряны.',
  );
  await page.keyboard.press('Escape');
  await p.locator('.git-conflict').first().click();
  await page.locator('.git-view[data-view-kind="conflict"]').waitFor();

  await reshow(app, gitState({}, { conflicts, stashes: 0 }));
  await p.getByText('Конфликты после возврата отложенных изменений').waitFor();
  await p.getByText('Решите конфликты и сделайте обычный коммит.').waitFor();
  expect(await p.getByRole('button', { name: 'Завершить слияние' }).count()).toBe(0);
  await shot(app, 'state-stash-conflicts', '.sidebar');
  expect(app.errors).toEqual([]);
});

test('header: publishing, another main remote, pushing to the other remotes', async () => {
  const remotes = [
    { name: 'gitea', url: 'https://gitea.local/team/api.git', webUrl: '' },
    { name: 'backup', url: '/srv/git/api.git', webUrl: '' },
  ];
  const branches = gitState().branches.filter((b) => !b.name.startsWith('origin/'));
  const app = await openGit({ ...gitState({}, { upstream: '', remoteName: 'gitea', remotes }), branches });
  const { page } = app;
  const p = panel(app);
  const pull = p.getByRole('button', { name: /Получить/ });
  await p.getByRole('button', { name: 'Опубликовать' }).waitFor();
  expect(await pull.isDisabled()).toBe(true);
  expect(await pull.getAttribute('title')).toBe('Ветки ещё нет на сервере — сначала опубликуйте её');
  expect(await p.getByRole('button', { name: 'Опубликовать' }).getAttribute('title')).toBe('Создать ветку на сервере и отправить коммиты');

  // The branch exists on the main remote, which is not origin: it counts as published.
  await reshow(app, { ...gitState({}, { upstream: '', remoteName: 'gitea', remotes }), branches: [...branches, { name: 'gitea/feature/users', remote: true }] });
  await expect.poll(() => pull.isDisabled()).toBe(false);
  expect(await pull.getAttribute('title')).toBe('Получить изменения из gitea/feature/users (git pull)');
  await page.keyboard.press('Control+KeyT');
  await page.getByText('Ветка обновлена').waitFor();

  await p.getByRole('button', { name: 'Отправить в другой удалённый репозиторий' }).click();
  const menu = page.locator('.context-menu');
  expect(await menu.locator('.menu-label').allInnerTexts()).toEqual([
    'Отправить в gitea (основной)',
    'Отправить в backup',
    'Отправить во все (2)',
    'Удалённые репозитории…',
  ]);
  await menu.getByText('Отправить в backup').click();
  await page.getByText('Изменения отправлены в backup').waitFor();
  await p.getByRole('button', { name: 'Отправить в другой удалённый репозиторий' }).click();
  await menu.getByText('Отправить во все (2)').click();
  await expect.poll(() => app.calls('GitPushTo')).toEqual([['backup'], ['*']]);

  // Without a main remote: only the way to connect one.
  await reshow(app, gitState({}, { remote: '', remoteName: '', remotes: [], upstream: '' }));
  await p.getByText('Не подключён к серверу').waitFor();
  expect(await p.getByRole('button', { name: /Получить|Опубликовать/ }).count()).toBe(0);
  expect(await p.getByRole('button', { name: 'Проверить сервер на новые коммиты (fetch)' }).isDisabled()).toBe(true);
  await p.getByRole('button', { name: 'Подключить' }).click();
  expect(await app.dialog().locator('.dialog-title').innerText()).toBe('Подключить к серверу');
  expect(app.errors).toEqual([]);
});

test('the branch menu: search, switching with changes, deleting, Escape', async () => {
  const app = await openGit(gitState({}, { changes: [change('users/get-user.yaml')] }));
  const { page } = app;
  const p = panel(app);
  await p.locator('.git-file').first().click();
  await page.locator('.git-view').waitFor();
  await p.locator('.git-branch-btn').click();
  const menu = p.locator('.git-menu');
  expect(await menu.locator('.git-menu-heading').allInnerTexts()).toEqual(['ЛОКАЛЬНЫЕ', 'НА СЕРВЕРЕ']);
  expect(await menu.locator('.git-menu-name').allInnerTexts()).toEqual(['Новая ветка…', 'feature/users', 'main', 'dev', 'origin/release-1.2']);
  // Only branches other than the current and the main one can be deleted.
  expect(await menu.locator('.git-menu-row').filter({ has: page.locator('.git-menu-delete') }).locator('.git-menu-name').allInnerTexts()).toEqual(['dev']);
  await shot(app, 'branch-menu');
  await page.keyboard.type('REL');
  await expect.poll(() => menu.locator('.git-menu-name').allInnerTexts()).toEqual(['Новая ветка…', 'origin/release-1.2']);
  // Escape closes the menu, not the diff behind it.
  await page.keyboard.press('Escape');
  await expect.poll(() => menu.count()).toBe(0);
  expect(await page.locator('.git-view').count()).toBe(1);

  await p.locator('.git-branch-btn').click();
  await menu.getByText('dev', { exact: true }).click();
  expect(await app.dialog().locator('.dialog-title').innerText()).toBe('Есть незакоммиченные изменения');
  await app.dialog().getByRole('button', { name: 'Отложить и переключить' }).click();
  await page.getByText(/Изменения отложены — их можно вернуть/).waitFor();
  expect(await app.calls('GitStash')).toEqual([['Перед переходом в dev']]);
  expect(await app.calls('GitCheckout')).toEqual([['dev']]);
  await expect.poll(() => p.locator('.git-branch-name').innerText()).toBe('dev');

  await p.locator('.git-branch-btn').click();
  await menu.locator('.git-menu-row', { hasText: 'feature/users' }).hover();
  await menu.locator('.git-menu-row', { hasText: 'feature/users' }).getByRole('button', { name: 'Удалить ветку' }).click();
  expect(await app.dialog().locator('.confirm-message').innerText()).toBe('Удалить локальную ветку «feature/users»? На сервере она останется.');
  await app.dialog().getByRole('button', { name: 'Удалить' }).click();
  await expect.poll(() => app.calls('GitDeleteBranch')).toEqual([['feature/users', false]]);

  // A press outside closes the menu; "New branch…" opens the dialog from the current branch.
  await p.locator('.git-branch-btn').click();
  await page.locator('.main-area').click({ position: { x: 400, y: 400 } });
  await expect.poll(() => menu.count()).toBe(0);
  await p.locator('.git-branch-btn').click();
  await menu.getByText('Новая ветка…').click();
  expect(await app.dialog().locator('option').first().innerText()).toBe('dev (текущая)');
  expect(app.errors).toEqual([]);
});

test('keys: Ctrl+K, Ctrl+Shift+K and Ctrl+T, auto-repeat ignored', async () => {
  const app = await openGit(gitState({}, { ahead: 1 }));
  const { page } = app;
  const p = panel(app);
  const press = (code: string, key: string, shift = false, repeat = false) =>
    page.evaluate(
      ([c, k, s, r]) => {
        window.dispatchEvent(new KeyboardEvent('keydown', { code: c as string, key: k as string, ctrlKey: true, shiftKey: !!s, repeat: !!r, bubbles: true, cancelable: true }));
      },
      [code, key, shift, repeat] as const,
    );
  await page.getByRole('tab', { name: 'Запросы' }).click();
  await press('KeyK', 'k');
  await page.getByText('Нет изменений для коммита').waitFor();
  await p.waitFor();

  await press('KeyK', 'K', true, true);
  await press('KeyT', 't', false, true);
  await press('KeyK', 'K', true);
  await page.getByText('Изменения отправлены').waitFor();
  await press('KeyT', 't');
  await page.getByText('Ветка обновлена').waitFor();
  expect(await app.calls('GitPush')).toHaveLength(1);
  expect(await app.calls('GitPull')).toHaveLength(1);
  await press('KeyK', 'K', true);
  await page.getByText('Нечего отправлять: все коммиты уже на сервере').waitFor();

  await reshow(app, gitState({}, { changes: [change('users/get-user.yaml')], merging: false }));
  await page.getByRole('tab', { name: 'Запросы' }).click();
  await press('KeyK', 'k');
  await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe('commit-message');

  await reshow(app, gitState({}, { merging: true }));
  await press('KeyT', 't');
  await page.getByText('Сначала завершите или отмените слияние').waitFor();
  await reshow(app, gitState({}, { remote: '', remoteName: '', remotes: [], upstream: '' }));
  await press('KeyK', 'K', true);
  await expect.poll(() => app.dialog().locator('.dialog-title').innerText()).toBe('Подключить к серверу');
  await page.keyboard.press('Escape');
  await reshow(app, gitState({ isRepo: false, status: null, branches: [] }));
  await press('KeyT', 't');
  await page.getByText('Коллекция не в Git-репозитории').waitFor();
  expect(app.errors).toEqual([]);
});

test('ru → en → ky without a reload: the panel follows, "git::Отправить" reads "Push"', async () => {
  const app = await openGit(gitState({}, { ahead: 1, changes: [change('users/get-user.yaml')] }));
  const { page } = app;
  const p = panel(app);
  await p.getByRole('button', { name: /^Отправить/ }).waitFor();
  await page.keyboard.press('Control+Comma');
  await app.dialog().getByRole('combobox', { name: 'Язык' }).selectOption('en');
  await page.keyboard.press('Escape');
  await p.getByRole('button', { name: /^Push/ }).waitFor();
  await p.getByRole('button', { name: 'And Push' }).waitFor();
  const english = await p.innerText();
  expect(english.match(/.*\p{Script=Cyrillic}.*/gu) ?? []).toEqual([]);
  await shot(app, 'panel-en', '.sidebar');
  await page.keyboard.press('Control+Comma');
  await app.dialog().getByRole('combobox', { name: 'Language' }).selectOption('ky');
  await page.keyboard.press('Escape');
  await p.getByRole('button', { name: /^Серверге жөнөтүү/ }).waitFor();
  await p.getByText('Өзгөртүүлөр').waitFor();
  expect(app.errors).toEqual([]);
});

test('the pull and push buttons keep their labels inside them in Kyrgyz', async () => {
  const app = await openGit(gitState({}, { ahead: 2, behind: 1 }), { language: 'ky' });
  const buttons = panel(app).locator('.git-sync .btn');
  await expect.poll(() => buttons.count()).toBe(2);
  const overflow = await buttons.evaluateAll((els) => els.map((b) => b.scrollWidth - b.clientWidth));
  expect(overflow).toEqual([0, 0]);
  expect(app.errors).toEqual([]);
});
