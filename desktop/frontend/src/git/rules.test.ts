import { describe, expect, test } from 'vitest';
import type { GitState, GitStatus } from '../core/types';
import { setLanguage } from '../i18n';
import {
  authFailure,
  branchInput,
  clonePreview,
  describedTitle,
  hostHelp,
  isEmail,
  isPublished,
  isRemoteAddress,
  isRemotesAddress,
  isValidBranchName,
  isValidRemoteName,
  isWebAddress,
  mainBranch,
  mergeCandidates,
  pullDecision,
  pushDecision,
  readMergeOpen,
  relativeTime,
  remoteBranchesShown,
  sideLabels,
  statusMark,
  withPage,
} from './rules';
import type { Commit } from './types';

type Branch = GitState['branches'][number];
const local = (name: string): Branch => ({ name, remote: false });
const remote = (name: string): Branch => ({ name, remote: true });

const status = (fields: Partial<GitStatus> = {}): GitStatus => ({
  branch: 'feature',
  detached: false,
  initial: false,
  upstream: '',
  ahead: 0,
  behind: 0,
  changes: [],
  conflicts: [],
  merging: false,
  remote: 'git@example.com:team/api.git',
  ...fields,
});
const repo = (st: GitStatus | null, branches: Branch[] = [], isRepo = true): GitState => ({
  available: true,
  version: '2',
  isRepo,
  status: st,
  branches,
  hasToken: false,
});

describe('branch names', () => {
  test.each([
    ['dev', true],
    ['feature/users-api', true],
    ['release-1.2', true],
    ['', false],
    ['   ', false],
    ['/feature', false],
    ['feature/', false],
    ['a//b', false],
    ['a..b', false],
    ['topic.lock', false],
    ['topic.', false],
    ['a@{1}', false],
    ['a b', false],
    ['a~1', false],
    ['a^', false],
    ['a:b', false],
    ['a?', false],
    ['a*', false],
    ['a[b', false],
    ['a\\b', false],
    ['a\u0001b', false],
    ['a\u001fb', false],
    // Git refuses it too, and a command line could read it as an option.
    ['-f', false],
    ['--force', false],
  ])('%j valid: %s', (name, valid) => {
    expect(isValidBranchName(name)).toBe(valid);
  });

  test('white space typed into the field becomes "-"', () => {
    expect(branchInput('new  users\tapi')).toBe('new-users-api');
    expect(isValidBranchName(branchInput('fix login bug'))).toBe(true);
  });
});

test.each([
  ['origin', true],
  ['github-2', true],
  ['my.remote_x', true],
  ['9to5', true],
  ['', false],
  ['-origin', false],
  ['.hidden', false],
  ['my remote', false],
  ['сервер', false],
])('remote name %j valid: %s', (name, valid) => {
  expect(isValidRemoteName(name)).toBe(valid);
});

test.each([
  // address, server dialog, remotes dialog
  ['https://github.com/team/api.git', true, true],
  ['http://git.local/api', true, true],
  ['git@github.com:team/api.git', true, true],
  ['ssh://git@git.local:2222/api.git', true, true],
  ['  https://github.com/team/api.git  ', true, true],
  ['https://github.com/team/my api.git', false, false],
  ['file:///srv/git/api.git', false, true],
  ['/srv/git/api.git', false, true],
  ['ftp://git.local/api', false, false],
  ['github.com/team/api', false, false],
  ['', false, false],
])('address %j: server dialog %s, remotes dialog %s', (address, single, list) => {
  expect(isRemoteAddress(address)).toBe(single);
  expect(isRemotesAddress(address)).toBe(list);
});

test.each([
  ['timur@example.com', true],
  [' a@b ', true],
  ['timur', false],
  ['@example.com', false],
  ['timur@', false],
])('e-mail %j valid: %s', (email, valid) => {
  expect(isEmail(email)).toBe(valid);
});

test.each([
  ['/home/u/work', 'https://github.com/team/api.git', '/home/u/work/api'],
  ['/home/u/work/', 'https://github.com/team/api.git', '/home/u/work/api'],
  ['/home/u/work//', 'git@github.com:api.git', '/home/u/work/api'],
  ['C:\\Users\\u\\src\\', 'git@github.com:team/api.git', 'C:\\Users\\u\\src\\api'],
  ['/w', 'https://github.com/team/api.git/', '/w/api'],
  ['/w', 'https://github.com/team/api', '/w/api'],
  ['/w', 'git@github.com:', '/w/repo'],
])('clone of %j into %j previews %j', (folder, address, preview) => {
  expect(clonePreview(folder, address)).toBe(preview);
});

test.each([
  ['github.com', 'GitHub'],
  ['https://user@GitHub.com/team/api.git', 'GitHub'],
  ['notgithub.com', ''],
  ['gitlab.company.ru', 'GitLab'],
  ['bitbucket.org', 'Bitbucket'],
  ['dev.azure.com', 'Azure DevOps'],
  ['team.visualstudio.com', 'Azure DevOps'],
  ['git.company.com', ''],
  ['', ''],
])('instructions for %j: %j', (host, service) => {
  expect(hostHelp(host).service).toBe(service);
});

test('an authentication failure names the host and keeps bars in Git’s message', () => {
  expect(authFailure('GIT_AUTH_REQUIRED|github.com|denied|more')).toEqual({ host: 'github.com', message: 'denied|more' });
  expect(authFailure('GIT_AUTH_REQUIRED|git.local')).toEqual({ host: 'git.local', message: '' });
  expect(authFailure('GIT_IDENTITY_MISSING')).toBeNull();
});

test.each([
  ['https://github.com/team/api/compare/x?expand=1', true],
  ['http://git.local/pr', true],
  ['javascript:alert(1)', false],
  ['file:///etc/passwd', false],
  ['mailto:a@b', false],
  ['not an address', false],
])('pull-request address %j opens: %s', (address, opens) => {
  expect(isWebAddress(address)).toBe(opens);
});

describe('main branch, published, and what push and pull do', () => {
  test.each([
    [[local('master'), local('main')], 'master'],
    [[local('dev'), remote('origin/master')], 'master'],
    [[local('main'), local('dev')], 'main'],
    [[remote('upstream/main')], 'main'],
    [[local('dev'), remote('origin/mainline')], ''],
  ])('main branch of %j is %j', (branches, main) => {
    expect(mainBranch(branches)).toBe(main);
  });

  test.each([
    ['an upstream', status({ upstream: 'origin/feature' }), [], true],
    ['a same-named branch on origin', status(), [remote('origin/feature')], true],
    ['a same-named branch on another remote only', status(), [remote('backup/feature')], false],
    ['a main remote not named origin', status({ remoteName: 'gitea' }), [remote('gitea/feature')], true],
    ['origin when the main remote is another', status({ remoteName: 'gitea' }), [remote('origin/feature')], false],
  ])('published with %s: %s', (_, st, branches, published) => {
    expect(isPublished(st, branches)).toBe(published);
  });

  test.each([
    ['no state', null, 'noRepo', 'noRepo'],
    ['no repository', repo(null, [], false), 'noRepo', 'noRepo'],
    ['no main remote', repo(status({ remote: '' })), 'noRemote', 'unpublished'],
    ['nothing ahead of the upstream', repo(status({ upstream: 'origin/feature' })), 'nothing', 'pull'],
    ['commits ahead', repo(status({ upstream: 'origin/feature', ahead: 2 })), 'push', 'pull'],
    ['unpublished branch', repo(status()), 'push', 'unpublished'],
    ['a merge', repo(status({ upstream: 'origin/feature', ahead: 1, merging: true })), 'push', 'merging'],
    ['published on a main remote not named origin', repo(status({ remoteName: 'gitea' }), [remote('gitea/feature')]), 'push', 'pull'],
  ])('%s: push %s, pull %s', (_, git, push, pull) => {
    expect(pushDecision(git)).toBe(push);
    expect(pullDecision(git)).toBe(pull);
  });
});

describe('branch lists', () => {
  const branches = [
    local('feature'),
    local('main'),
    local('Dev'),
    remote('origin/HEAD'),
    remote('origin/main'),
    remote('origin/release'),
    remote('backup/old'),
    remote('origin/'),
  ];

  test('merge candidates: unique names without the main remote’s prefix, HEAD and the current branch', () => {
    expect(mergeCandidates(status(), branches)).toEqual([
      { name: 'backup/old', local: false },
      { name: 'Dev', local: true },
      { name: 'main', local: true },
      { name: 'release', local: false },
    ]);
  });

  test('a main remote not named origin keeps origin’s prefix', () => {
    expect(mergeCandidates(status({ branch: 'main', remoteName: 'backup' }), branches).map((c) => c.name)).toEqual([
      'Dev',
      'feature',
      'old',
      'origin/',
      'origin/HEAD',
      'origin/main',
      'origin/release',
    ]);
  });

  test('the menu’s remote branches leave out HEAD and the twins of local branches', () => {
    expect(remoteBranchesShown(branches).map((b) => b.name)).toEqual(['origin/release', 'backup/old', 'origin/']);
  });
});

test.each([
  ['M', 'M', 'amber', 'изменён'],
  ['A', 'A', 'green', 'добавлен'],
  ['?', 'N', 'green', 'новый файл'],
  ['D', 'D', 'red', 'удалён'],
  ['R', 'R', 'sky', 'переименован'],
  ['T', 'T', 'amber', 'изменён тип'],
  ['U', '!', 'rose', 'конфликт'],
  ['C', '?', '', ''],
])('status %j shows %j', (code, letter, tone, title) => {
  expect(statusMark(code)).toEqual({ letter, tone, title });
});

test('branch and commit times are seconds', () => {
  setLanguage('en');
  const now = Date.UTC(2026, 0, 10, 12);
  expect(relativeTime(now / 1000 - 30, now)).toBe('just now');
  expect(relativeTime(now / 1000 - 90 * 60, now)).toBe('2 hours ago');
  setLanguage('ru');
});

test('a full page of history offers more, a shorter one does not', () => {
  const page = (n: number, from = 0): Commit[] =>
    Array.from({ length: n }, (_, i) => ({ hash: `h${from + i}`, short: '', author: '', email: '', time: 0, subject: '' }));
  const first = withPage([], page(30));
  expect(first.more).toBe(true);
  const second = withPage(first.commits, page(29, 30));
  expect(second).toMatchObject({ more: false });
  expect(second.commits.map((c) => c.hash).slice(28, 31)).toEqual(['h28', 'h29', 'h30']);
  expect(withPage([], []).more).toBe(false);
});

test.each([
  ['request', 'added', 'Новый запрос «Users»'],
  ['folder', 'removed', 'Удалена папка «Users»'],
  ['environment', 'changed', 'Окружение «Users»'],
  ['scenario', 'added', 'Новый сценарий «Users»'],
  ['collection', 'renamed', 'Users'],
  ['other', 'changed', 'Users'],
])('summary title of a %s %s: %j', (kind, st, title) => {
  expect(describedTitle({ kind, status: st, title: 'Users' })).toBe(title);
});

describe('conflict sides', () => {
  test.each([
    ['a merge-into', status({ mergeInto: { target: 'main', back: 'feature' } }), 'main', 'Ваши изменения (feature)'],
    ['a merge', status({ mergeMsg: "Merge branch 'release' into feature" }), 'Ваша версия (feature)', 'Входящая (release)'],
    ['no merge message', status({ branch: '' }), 'Ваша версия (текущая)', 'Входящая (входящая)'],
    ['no status', null, 'Ваша версия (текущая)', 'Входящая (входящая)'],
  ])('%s', (_, st, ours, theirs) => {
    expect(sideLabels(st)).toEqual({ ours, theirs });
  });
});

test.each([
  ['1', true],
  ['0', false],
  ['true', false],
  [null, false],
])('stored merge section state %j: open %s', (value, open) => {
  expect(readMergeOpen({ getItem: () => value })).toBe(open);
});

test('a storage that cannot be read counts as collapsed', () => {
  expect(
    readMergeOpen({
      getItem: () => {
        throw new Error('denied');
      },
    }),
  ).toBe(false);
});
