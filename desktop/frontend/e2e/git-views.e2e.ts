// The diff view with its worded summary and the conflict resolver in its three modes.

import { expect, test } from 'vitest';
import { change, gitState, openGit, panel, shot } from './gitkit';
import type { AppPage } from './harness';

const conflictOf = (app: AppPage, path: string, view: unknown) =>
  app.page.evaluate(([p, v]) => {
    window.__standinGit!.conflicts[p as string] = v;
  }, [path, view] as const);

const file = (fields: Record<string, unknown> = {}) => ({
  path: 'api/users/get-user.yaml',
  relPath: 'users/get-user.yaml',
  base: 'name: Get user\nmethod: GET\nurl: /users/1\n',
  ours: 'name: Get user\nmethod: GET\nurl: /users/:id\ntimeoutMs: 5000\n',
  theirs: 'name: Get one user\nmethod: GET\nurl: /v2/users/1\n',
  hasBase: true,
  hasOurs: true,
  hasTheirs: true,
  working: 'name: Get user\n<<<<<<< HEAD\nurl: /users/:id\n=======\nurl: /v2/users/1\n>>>>>>> release\n',
  ...fields,
});

test('the diff view: the worded summary, renames, commits, Escape', async () => {
  const app = await openGit(gitState({}, { changes: [change('users/get-user.yaml'), change('auth/login.yaml', 'R', 'old/login.yaml'), change('notes.txt', '?')] }));
  const { page } = app;
  const p = panel(app);
  await page.evaluate(() => {
    const g = window.__standinGit!;
    g.diffs['auth/login.yaml'] = { old: 'name: Login\n', new: 'name: Login\n', oldPath: 'old/login.yaml' };
    g.describe['auth/login.yaml'] = { kind: 'request', title: 'Login', status: 'changed', changes: [] };
    g.describe['notes.txt'] = { kind: 'other', title: 'notes.txt', status: 'changed', changes: [] };
    const long = Array.from({ length: 40 }, (_, i) => `  - name: H${i}\n    value: v${i}`).join('\n');
    g.diffs['users/get-user.yaml'] = { old: `name: Get user\nurl: /users/1\nheaders:\n${long}\nmethod: GET\n`, new: `name: Get user\nurl: /users/:id\nheaders:\n${long}\nmethod: POST\n` };
  });
  await p.locator('.git-file').first().click();
  const view = page.locator('.git-view[data-view-kind="diff"]');
  await view.locator('.cm-mergeView').waitFor();
  expect(await view.locator('.git-view-subtitle').innerText()).toBe('Слева — последний коммит, справа — текущий файл');
  expect(await view.locator('.git-summary-title').innerText()).toBe('Запрос «Получить пользователя»');
  expect(await view.locator('.git-summary-line').allInnerTexts()).toEqual(['~\nURL: {{baseUrl}}/users/1 → {{baseUrl}}/users/:id', '+\nописание']);
  // The long unchanged run of headers folds away, keeping three lines around the changes.
  await view.locator('.cm-collapsedLines').first().waitFor();
  expect(await view.locator('.cm-collapsedLines').first().innerText()).toMatch(/^Строк без изменений: \d+$/);
  await shot(app, 'diff');

  await p.locator('.git-file').nth(1).click();
  await expect.poll(() => view.locator('.git-view-subtitle').innerText()).toBe(
    'Переименован из old/login.yaml. Слева — последний коммит, справа — текущий файл',
  );
  await expect.poll(() => view.locator('.git-summary-line').innerText()).toBe('Только форматирование или порядок полей: смысл не изменился');

  await p.locator('.git-file').nth(2).click();
  await expect.poll(() => view.locator('.git-view-title').innerText()).toBe('notes.txt');
  await view.locator('.cm-mergeView').waitFor();
  expect(await view.locator('.git-summary').count()).toBe(0);

  await page.keyboard.press('Escape');
  await expect.poll(() => view.count()).toBe(0);
  await p.locator('.git-file').first().click();
  await view.getByRole('button', { name: 'Закрыть (Esc)' }).click();
  await expect.poll(() => view.count()).toBe(0);
  expect(app.errors).toEqual([]);
});

test('conflicts by field: choices start as ours, only the clicked ones are sent', async () => {
  const conflicts = [change('api/users/get-user.yaml', 'U'), change('api/environments/dev.yaml', 'U')];
  const app = await openGit(gitState({}, { merging: true, conflicts, mergeMsg: "Merge branch 'release' into feature/users" }));
  const { page } = app;
  await conflictOf(app, 'api/users/get-user.yaml', {
    file: file(),
    auto: {
      content: 'name: Get user\n',
      conflicts: [
        { path: 'name', base: 'Get user', ours: 'Get user', theirs: 'Get one user' },
        { path: 'url', base: '/users/1', ours: '/users/:id', theirs: '/v2/users/1' },
        { path: 'timeoutMs', base: '', ours: '5000', theirs: '' },
      ],
    },
    autoErr: '',
  });
  await panel(app).locator('.git-conflict').first().click();
  const view = page.locator('.git-view[data-view-kind="conflict"]');
  await view.locator('.git-field-card').first().waitFor();
  expect(await view.locator('.git-view-title').innerText()).toBe('users/get-user.yaml');
  expect(await view.locator('.git-view-subtitle').innerText()).toBe('Конфликт слияния: Ваша версия (feature/users) ← Входящая (release)');
  expect(await view.getByRole('tab', { name: 'По полям' }).getAttribute('aria-selected')).toBe('true');
  const cards = view.locator('.git-field-card');
  expect(await cards.count()).toBe(3);
  expect(await view.locator('.git-choice.chosen .git-choice-label').allInnerTexts()).toEqual(Array(3).fill('Ваша версия (feature/users)'));
  // An empty value reads "deleted"; the base shows only where there was one.
  expect(await cards.nth(2).locator('.git-choice').nth(1).innerText()).toContain('(удалено)');
  expect(await cards.nth(2).locator('details').count()).toBe(0);
  await cards.nth(1).locator('.git-choice').nth(1).click();
  await shot(app, 'conflict-fields');
  await view.getByRole('button', { name: 'Применить выбор' }).click();
  await page.getByText('Решено. Остался 1 конфликт').waitFor();
  expect(await app.calls('GitResolveFields')).toEqual([['api/users/get-user.yaml', { url: 'theirs' }]]);
  await expect.poll(() => view.count()).toBe(0);

  // No field conflicts: one button merges, with an empty choice map.
  await conflictOf(app, 'api/environments/dev.yaml', { file: file({ path: 'api/environments/dev.yaml', relPath: 'environments/dev.yaml' }), auto: { content: 'x', conflicts: [] }, autoErr: '' });
  await panel(app).locator('.git-conflict').first().click();
  await view.getByText('Изменения в ветках затрагивают разные поля запроса — их можно объединить автоматически.').waitFor();
  await view.getByRole('button', { name: 'Объединить автоматически' }).click();
  await page.getByText('Все конфликты решены — нажмите «Завершить слияние»').waitFor();
  expect((await app.calls('GitResolveFields')).at(-1)).toEqual(['api/environments/dev.yaml', {}]);
  expect(app.errors).toEqual([]);
});

test('conflicts without a field merge: compare, a deleted side, manual editing', async () => {
  const conflicts = [change('api/users/get-user.yaml', 'U'), change('api/notes.txt', 'U')];
  const app = await openGit(gitState({}, { merging: true, conflicts, branch: 'main', mergeInto: { target: 'main', back: 'feature/users' } }));
  const { page } = app;
  const view = page.locator('.git-view[data-view-kind="conflict"]');
  // Ours deleted the request; during a merge-into ours is the target.
  await conflictOf(app, 'api/users/get-user.yaml', { file: file({ ours: '', hasOurs: false }), auto: null, autoErr: 'файл удалён в одной из веток' });
  await panel(app).locator('.git-conflict').first().click();
  await view.locator('.cm-mergeView').waitFor();
  expect(await view.getByRole('tab').allInnerTexts()).toEqual(['Сравнить версии', 'Вручную']);
  expect(await view.locator('.git-compare-heads > div').allInnerTexts()).toEqual(['main', 'Ваши изменения (feature/users)']);
  expect(await view.locator('.git-conflict-warning').innerText()).toBe('Файл удалён в одной ветке (main), но изменён в другой (Ваши изменения (feature/users)).');
  const buttons = view.locator('.git-conflict-bar .btn');
  expect(await buttons.allInnerTexts()).toEqual(['Оставить удалённым', 'Взять: Ваши изменения (feature/users)']);
  await shot(app, 'conflict-compare');
  await buttons.first().click();
  await page.getByText('Решено. Остался 1 конфликт').waitFor();
  expect(await app.calls('GitResolveSide')).toEqual([['api/users/get-user.yaml', 'ours']]);

  // By hand: markers left are refused and the view stays; without them the text is the resolution.
  await conflictOf(app, 'api/notes.txt', { file: file({ path: 'api/notes.txt', relPath: 'notes.txt', theirs: '', hasTheirs: false }), auto: null, autoErr: 'не YAML-файл' });
  await panel(app).locator('.git-conflict').first().click();
  await view.getByRole('tab', { name: 'Вручную' }).click();
  const editor = view.locator('.git-editor .cm-content');
  await editor.waitFor();
  expect(await view.locator('.git-conflict-bar .btn').last().innerText()).toBe('Удалить файл');
  await shot(app, 'conflict-manual');
  await view.getByRole('button', { name: 'Сохранить как решение' }).click();
  await page.getByText('в файле остались маркеры конфликта <<<<<<< / ======= / >>>>>>>').waitFor();
  expect(await view.count()).toBe(1);
  // Escape inside the editor stays with the editor; outside it closes the view.
  await editor.press('Escape');
  expect(await view.count()).toBe(1);
  await view.getByRole('tab', { name: 'Сравнить версии' }).focus();
  await page.keyboard.press('Escape');
  await expect.poll(() => view.count()).toBe(0);
  await panel(app).locator('.git-conflict').first().click();
  await view.getByRole('tab', { name: 'Вручную' }).click();
  await editor.click();
  await page.keyboard.press('Control+KeyA');
  await page.keyboard.type('name: Get user\nurl: /v2/users/:id\n');
  await view.getByRole('button', { name: 'Сохранить как решение' }).click();
  await page.getByText('Все конфликты решены — нажмите «Завершить слияние»').waitFor();
  expect((await app.calls('GitResolveContent')).at(-1)).toEqual(['api/notes.txt', 'name: Get user\nurl: /v2/users/:id\n']);
  expect(app.errors).toEqual([]);
});
