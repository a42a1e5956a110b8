// The Git area's pure rules: names and addresses the dialogs accept, what the panel derives from
// the repository state, and how rows, labels and previews are worded.

import { k, t } from '../i18n';
import { formatAgo } from '../i18n/format';
import type { GitState, GitStatus } from '../core/types';
import type { Commit, Described } from './types';

type Branch = GitState['branches'][number];

// ---- Validation -----------------------------------------------------------------------------

/** What the branch field keeps of a typed text: every run of white space becomes "-". */
export function branchInput(text: string): string {
  return text.replace(/\s+/g, '-');
}

/**
 * Git's rules for a branch name, and one more: a leading "-", which Git refuses too and which a
 * command line could read as an option.
 */
export function isValidBranchName(name: string): boolean {
  if (name.trim() === '') return false;
  if (name.startsWith('/') || name.startsWith('-')) return false;
  if (name.includes('//') || name.includes('..') || name.includes('@{')) return false;
  if (name.endsWith('.lock') || name.endsWith('/') || name.endsWith('.')) return false;
  return !/[\s~^:?*[\\\x00-\x1f]/.test(name);
}

export function isValidRemoteName(name: string): boolean {
  return /^[A-Za-z0-9][A-Za-z0-9._-]*$/.test(name);
}

const networkSchemes = ['http://', 'https://', 'git@', 'ssh://'];

/** An address the server dialog accepts: a network address, no white space. */
export function isRemoteAddress(address: string): boolean {
  const a = address.trim();
  return networkSchemes.some((p) => a.startsWith(p)) && !/\s/.test(a);
}

/** The remotes dialog also takes a local repository: a file address or an absolute path. */
export function isRemotesAddress(address: string): boolean {
  const a = address.trim();
  return (networkSchemes.some((p) => a.startsWith(p)) || a.startsWith('file://') || a.startsWith('/')) && !/\s/.test(a);
}

export function isEmail(email: string): boolean {
  return /^.+@.+$/.test(email.trim());
}

// ---- Clone ----------------------------------------------------------------------------------

/** The folder a clone of the address goes to, named as the program names it. */
export function cloneName(address: string): string {
  let last = address.trim().replace(/\/+$/, '');
  last = last.slice(last.lastIndexOf('/') + 1);
  if (last.endsWith('.git')) last = last.slice(0, -4);
  last = last.slice(last.lastIndexOf(':') + 1);
  return last === '' || last === '.' ? 'repo' : last;
}

/** "folder/name" with the folder's own separator and without a doubled one. */
export function clonePreview(folder: string, address: string): string {
  const base = folder.replace(/[\\/]+$/, '');
  const sep = folder.includes('\\') ? '\\' : '/';
  return `${base}${sep}${cloneName(address)}`;
}

// ---- Server access --------------------------------------------------------------------------

export interface HostHelp {
  service: string;
  text: string;
}

function bareHost(text: string): string {
  let h = text.trim().toLowerCase();
  const scheme = h.indexOf('://');
  if (scheme >= 0) h = h.slice(scheme + 3);
  h = h.split(/[/?#]/)[0];
  h = h.slice(h.lastIndexOf('@') + 1);
  return h.replace(/:\d*$/, '');
}

const isDomain = (host: string, domain: string) => host === domain || host.endsWith(`.${domain}`);

/** How to get a token for the server typed so far; the first matching service wins. */
export function hostHelp(server: string): HostHelp {
  const host = bareHost(server);
  if (isDomain(host, 'github.com'))
    return { service: 'GitHub', text: k('Settings → Developer settings → Personal access tokens (Contents: Read and write). Логин — любой.') };
  if (host.includes('gitlab'))
    return { service: 'GitLab', text: k('Профиль → Access Tokens: права read_repository и write_repository. Логин — ваш username (или oauth2).') };
  if (host.includes('bitbucket'))
    return { service: 'Bitbucket', text: k('Personal settings → App passwords (Repositories: Read/Write). Логин — username Bitbucket.') };
  if (host.includes('dev.azure.com') || host.includes('visualstudio.com'))
    return { service: 'Azure DevOps', text: k('User settings → Personal access tokens (Code: Read & write). Логин — любой.') };
  return {
    service: '',
    text: k('GitLab, Gitea, Bitbucket и другие: создайте персональный токен доступа с правами на чтение и запись репозиториев.'),
  };
}

/** "GIT_AUTH_REQUIRED|host|message": the host and Git's message (which may hold bars), else null. */
export function authFailure(text: string): { host: string; message: string } | null {
  const prefix = 'GIT_AUTH_REQUIRED|';
  if (!text.startsWith(prefix)) return null;
  const [host, ...rest] = text.slice(prefix.length).split('|');
  return { host, message: rest.join('|') };
}

/** Only a web page may leave for the system browser from the panel (the pull-request page). */
export function isWebAddress(address: string): boolean {
  try {
    const { protocol } = new URL(address);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

// ---- Repository state -----------------------------------------------------------------------

export function mainRemoteName(status: Pick<GitStatus, 'remoteName'> | null | undefined): string {
  return status?.remoteName || 'origin';
}

/** "master" or "main" when the repository has one (locally or on a remote), else empty. */
export function mainBranch(branches: Branch[]): string {
  for (const name of ['master', 'main']) {
    if (branches.some((b) => (b.remote ? b.name.endsWith(`/${name}`) : b.name === name))) return name;
  }
  return '';
}

/** The branch exists on the main remote: it has an upstream, or a same-named remote branch. */
export function isPublished(status: GitStatus, branches: Branch[]): boolean {
  if (status.upstream) return true;
  const name = `${mainRemoteName(status)}/${status.branch}`;
  return branches.some((b) => b.remote && b.name === name);
}

export type PushDecision = 'noRepo' | 'noRemote' | 'nothing' | 'push';
export type PullDecision = 'noRepo' | 'merging' | 'unpublished' | 'pull';

export function pushDecision(git: GitState | null): PushDecision {
  const status = git?.isRepo ? git.status : null;
  if (!status) return 'noRepo';
  if (!status.remote) return 'noRemote';
  if (status.upstream && status.ahead === 0) return 'nothing';
  return 'push';
}

export function pullDecision(git: GitState | null): PullDecision {
  const status = git?.isRepo ? git.status : null;
  if (!status) return 'noRepo';
  if (status.merging) return 'merging';
  if (!isPublished(status, git!.branches)) return 'unpublished';
  return 'pull';
}

/** Branches another branch can be merged with: local names and the main remote's without its prefix. */
export function mergeCandidates(status: GitStatus, branches: Branch[]): { name: string; local: boolean }[] {
  const prefix = `${mainRemoteName(status)}/`;
  const locals = new Set(branches.filter((b) => !b.remote).map((b) => b.name));
  const names = new Set<string>();
  for (const b of branches) names.add(b.remote && b.name.startsWith(prefix) ? b.name.slice(prefix.length) : b.name);
  names.delete('');
  names.delete('HEAD');
  names.delete(status.branch);
  return [...names].sort((a, b) => a.localeCompare(b)).map((name) => ({ name, local: locals.has(name) }));
}

/** Remote branches the branch menu lists: not "…/HEAD", not the twin of a local branch. */
export function remoteBranchesShown(branches: Branch[]): Branch[] {
  const locals = new Set(branches.filter((b) => !b.remote).map((b) => b.name));
  return branches.filter((b) => {
    if (!b.remote || b.name.endsWith('/HEAD')) return false;
    const cut = b.name.indexOf('/');
    return !locals.has(cut < 0 ? b.name : b.name.slice(cut + 1));
  });
}

// ---- Rows -----------------------------------------------------------------------------------

export interface StatusMark {
  letter: string;
  tone: 'amber' | 'green' | 'red' | 'sky' | 'rose' | '';
  title: string;
}

const marks: Record<string, StatusMark> = {
  M: { letter: 'M', tone: 'amber', title: k('изменён') },
  A: { letter: 'A', tone: 'green', title: k('добавлен') },
  '?': { letter: 'N', tone: 'green', title: k('новый файл') },
  D: { letter: 'D', tone: 'red', title: k('удалён') },
  R: { letter: 'R', tone: 'sky', title: k('переименован') },
  T: { letter: 'T', tone: 'amber', title: k('изменён тип') },
  U: { letter: '!', tone: 'rose', title: k('конфликт') },
};

/** The letter, colour and tooltip key of a change's status. */
export function statusMark(status: string): StatusMark {
  return marks[status] ?? { letter: '?', tone: '', title: '' };
}

/** A path as a row shows it: the file name and, dimmed, its folder. */
export function splitPath(path: string): { name: string; folder: string } {
  const cut = path.lastIndexOf('/');
  return cut < 0 ? { name: path, folder: '' } : { name: path.slice(cut + 1), folder: path.slice(0, cut) };
}

/** Branch and commit times are seconds since 1970. */
export function relativeTime(seconds: number, now = Date.now()): string {
  return formatAgo(seconds * 1000, now);
}

export const HISTORY_PAGE = 30;

/** The history after one more page: a full page offers more. */
export function withPage(shown: Commit[], page: Commit[]): { commits: Commit[]; more: boolean } {
  return { commits: [...shown, ...page], more: page.length === HISTORY_PAGE };
}

// ---- Diff summary and conflicts -------------------------------------------------------------

const titles: Record<string, Record<string, string>> = {
  request: { added: k('Новый запрос «{name}»'), removed: k('Удалён запрос «{name}»'), changed: k('Запрос «{name}»') },
  folder: { added: k('Новая папка «{name}»'), removed: k('Удалена папка «{name}»'), changed: k('Папка «{name}»') },
  environment: { added: k('Новое окружение «{name}»'), removed: k('Удалено окружение «{name}»'), changed: k('Окружение «{name}»') },
  collection: { added: k('Новая коллекция «{name}»'), removed: k('Удалена коллекция «{name}»'), changed: k('Коллекция «{name}»') },
  scenario: { added: k('Новый сценарий «{name}»'), removed: k('Удалён сценарий «{name}»'), changed: k('Сценарий «{name}»') },
};

export function describedTitle(file: Pick<Described, 'kind' | 'status' | 'title'>): string {
  const key = titles[file.kind]?.[file.status];
  return key ? t(key, { name: file.title }) : file.title;
}

export function changeMarker(kind: string): { sign: string; tone: 'green' | 'red' | 'amber' } {
  if (kind === 'added') return { sign: '+', tone: 'green' };
  if (kind === 'removed') return { sign: '−', tone: 'red' };
  return { sign: '~', tone: 'amber' };
}

/** The branch being merged in, as Git names it in the merge message ("Merge branch 'x' into y"). */
export function incomingBranch(mergeMsg: string | undefined): string {
  return /'([^']+)'/.exec(mergeMsg ?? '')?.[1] ?? '';
}

/** How the two sides of a conflict are called; a merge-into names the target and the way back. */
export function sideLabels(status: GitStatus | null | undefined): { ours: string; theirs: string } {
  if (status?.mergeInto) {
    return { ours: status.mergeInto.target, theirs: t('Ваши изменения ({branch})', { branch: status.mergeInto.back }) };
  }
  return {
    ours: t('Ваша версия ({branch})', { branch: status?.branch || t('текущая') }),
    theirs: t('Входящая ({branch})', { branch: incomingBranch(status?.mergeMsg) || t('входящая') }),
  };
}

// ---- Browser storage ------------------------------------------------------------------------

export const MERGE_OPEN_KEY = 'corvane.git.mergeOpen';

export function readMergeOpen(storage: Pick<Storage, 'getItem'> | undefined): boolean {
  try {
    return storage?.getItem(MERGE_OPEN_KEY) === '1';
  } catch {
    return false;
  }
}

export function writeMergeOpen(storage: Pick<Storage, 'setItem'> | undefined, open: boolean): void {
  try {
    storage?.setItem(MERGE_OPEN_KEY, open ? '1' : '0');
  } catch {
    // A storage that refuses writes only forgets the choice.
  }
}
