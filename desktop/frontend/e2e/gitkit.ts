// Shapes of the repository for the Git panel's browser tests, and a page opened on one of them.

import { join } from 'node:path';
import { inject } from 'vitest';
import type { GitState, GitStatus } from '../src/core/types';
import { openApp, type AppPage } from './harness';
import type { StandInOptions } from './standin/index';

type Branch = GitState['branches'][number];
const now = () => Math.floor(Date.now() / 1000);

export const change = (path: string, status = 'M', origPath?: string) => ({ path, relPath: path, status, ...(origPath ? { origPath } : {}) });

export function status(fields: Partial<GitStatus> = {}): GitStatus {
  return {
    branch: 'feature/users',
    detached: false,
    initial: false,
    upstream: 'origin/feature/users',
    ahead: 0,
    behind: 0,
    changes: [],
    conflicts: [],
    merging: false,
    mergeMsg: '',
    rebasing: false,
    remote: 'https://github.com/team/api.git',
    remoteName: 'origin',
    webUrl: 'https://github.com/team/api',
    remotes: [{ name: 'origin', url: 'https://github.com/team/api.git', webUrl: 'https://github.com/team/api' }],
    userName: 'Timur Bekov',
    userEmail: 'timur@example.com',
    otherDirty: 0,
    stashes: 0,
    ...fields,
  };
}

export function branches(): Branch[] {
  return [
    { name: 'feature/users', remote: false, current: true, upstream: 'origin/feature/users', time: now() - 600 },
    { name: 'main', remote: false, upstream: 'origin/main', time: now() - 3 * 86400 },
    { name: 'dev', remote: false, time: now() - 5 * 3600 },
    { name: 'origin/HEAD', remote: true },
    { name: 'origin/main', remote: true, time: now() - 3 * 86400 },
    { name: 'origin/feature/users', remote: true, time: now() - 600 },
    { name: 'origin/release-1.2', remote: true, time: now() - 12 * 86400 },
  ];
}

export function gitState(fields: Partial<GitState> = {}, st: Partial<GitStatus> = {}): GitState {
  return { available: true, version: '2.39.5', isRepo: true, status: status(st), branches: branches(), hasToken: false, ...fields };
}

/** The demo collection open on the Git tab, over the given repository state. */
export async function openGit(git: GitState, options: StandInOptions = {}): Promise<AppPage> {
  const app = await openApp(options);
  await app.openDemo();
  await setGit(app, git);
  await app.page.getByRole('tab', { name: 'Git' }).click();
  return app;
}

export async function setGit(app: AppPage, git: GitState): Promise<void> {
  await app.page.evaluate((g) => {
    window.__standin!.state.git = g;
  }, git);
}

/** Shows the panel again over a new state (the panel reads Git when it is shown). */
export async function reshow(app: AppPage, git: GitState): Promise<void> {
  await setGit(app, git);
  await app.page.getByRole('tab', { name: 'Запросы' }).click();
  await app.page.getByRole('tab', { name: 'Git' }).click();
}

export function shot(app: AppPage, name: string, selector?: string) {
  const path = join(inject('screenshots'), `git-${name}.png`);
  if (selector) return app.page.locator(selector).screenshot({ path, animations: 'disabled' });
  return app.page.screenshot({ path, animations: 'disabled' });
}

export const panel = (app: AppPage) => app.page.locator('.sidebar .git-panel');
