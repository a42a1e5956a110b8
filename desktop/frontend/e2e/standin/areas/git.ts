// The Git methods: the repository's state lives in `state.git` (a test replaces it whole to show
// one shape of the panel); history, diffs, conflicts and credentials live in `window.__standinGit`.
// Operations change the state the way the program's would, enough for the panel to follow.

import type { GitState, GitStatus } from '../../../src/core/types';
import type { Handler, StandIn } from '../index';

export interface GitExtra {
  log: { hash: string; short: string; author: string; email: string; time: number; subject: string }[];
  files: Record<string, { path: string; relPath: string; status: string; origPath?: string }[]>;
  diffs: Record<string, { old: string; new: string; oldPath?: string }>;
  describe: Record<string, unknown>;
  conflicts: Record<string, unknown>;
  creds: { host: string; user: string }[];
  secrets: Record<string, string>;
  token: string;
  suggestion: string;
}

declare global {
  interface Window {
    __standinGit?: GitExtra;
  }
}

const hour = 3600;

function commits(count: number, now: number): GitExtra['log'] {
  return Array.from({ length: count }, (_, i) => {
    const hash = Array.from({ length: 5 }, (_, j) => (((i + 1) * 2654435761 + j * 40503) >>> 0).toString(16).padStart(8, '0')).join('');
    return {
      hash,
      short: hash.slice(0, 7),
      author: i % 2 ? 'Aigul Sadykova' : 'Timur Bekov',
      email: i % 2 ? 'aigul@example.com' : 'timur@example.com',
      time: now - (i + 1) * 5 * hour,
      subject: ['Add the list-users request', 'Staging environment', 'Test for status 201', 'Rename the auth folder'][i % 4],
    };
  });
}

const requestYaml = (url: string, extra = '') => `name: Получить пользователя\nmethod: GET\nurl: ${url}\nheaders:\n  - name: Accept\n    value: application/json\n${extra}`;

function normHost(text: string): string {
  let h = text.trim().toLowerCase();
  const scheme = h.indexOf('://');
  if (scheme >= 0) h = h.slice(scheme + 3);
  h = h.split(/[/?#]/)[0];
  return h.slice(h.lastIndexOf('@') + 1);
}

export default function git(s: StandIn): Record<string, Handler> {
  const now = Math.floor(Date.now() / 1000);
  const extra: GitExtra = {
    log: commits(3, now),
    files: {},
    diffs: {},
    describe: {},
    conflicts: {},
    creds: [],
    secrets: {},
    token: '',
    suggestion: 'Обновить запрос «Получить пользователя»',
  };
  window.__standinGit = extra;

  const state = (): GitState => s.state.git;
  const status = (): GitStatus => {
    s.ws();
    const st = state().status;
    if (!state().isRepo || !st) throw 'NOT_A_REPO';
    return st;
  };
  const setBranch = (name: string) => {
    const st = status();
    st.branch = name;
    st.detached = false;
    if (!state().branches.some((b) => !b.remote && b.name === name)) {
      const remote = state().branches.find((b) => b.remote && b.name.endsWith(`/${name}`));
      state().branches.push({ name, remote: false, upstream: remote?.name ?? '' });
    }
    for (const b of state().branches) b.current = !b.remote && b.name === name;
    const local = state().branches.find((b) => !b.remote && b.name === name);
    st.upstream = local?.upstream ?? '';
    st.ahead = 0;
    st.behind = 0;
  };
  const resolved = (path: string) => {
    const st = status();
    st.conflicts = st.conflicts.filter((c) => c.path !== path);
  };

  return {
    GitState: () =>
      s.state.open ? { ...state(), hasToken: extra.token !== '' } : { available: true, version: state().version, isRepo: false, status: null, branches: [], hasToken: extra.token !== '' },
    GitFetch: () => state(),
    GitTrust: (folder: string) => {
      const g = state();
      if (g.untrustedDir !== folder) return;
      delete g.untrustedDir;
      delete g.repoError;
      g.isRepo = g.status !== null;
    },
    GitInit: () => {
      s.ws();
      const g = state();
      g.isRepo = true;
      delete g.repoError;
      g.status ??= {
        branch: 'master',
        detached: false,
        initial: true,
        upstream: '',
        ahead: 0,
        behind: 0,
        changes: [],
        conflicts: [],
        merging: false,
        remote: '',
        remoteName: '',
        remotes: [],
        stashes: 0,
      };
      g.branches = [];
    },
    GitSetIdentity: (name: string, email: string) => {
      const st = status();
      st.userName = name;
      st.userEmail = email;
    },
    GitCheckout: (name: string) => {
      const remote = state().branches.some((b) => b.remote && b.name === name);
      setBranch(remote ? name.slice(name.indexOf('/') + 1) : name);
    },
    GitCreateBranch: (name: string) => setBranch(name.trim()),
    GitDeleteBranch: (name: string) => {
      state().branches = state().branches.filter((b) => b.remote || b.name !== name);
    },
    GitCommit: (message: string, push: boolean) => {
      const st = status();
      if (st.changes.length === 0) throw 'нечего коммитить';
      st.changes = [];
      st.initial = false;
      const hash = Math.random().toString(16).slice(2, 10).repeat(5);
      extra.log.unshift({ hash, short: hash.slice(0, 7), author: st.userName ?? '', email: st.userEmail ?? '', time: Math.floor(Date.now() / 1000), subject: message.split('\n')[0] });
      st.ahead = push ? 0 : st.ahead + 1;
      if (push && !st.upstream) st.upstream = `${st.remoteName || 'origin'}/${st.branch}`;
    },
    GitPull: () => {
      status().behind = 0;
    },
    GitPush: () => {
      const st = status();
      st.ahead = 0;
      if (!st.upstream) st.upstream = `${st.remoteName || 'origin'}/${st.branch}`;
    },
    GitPushTo: () => {
      status().ahead = 0;
    },
    GitUpdateFrom: () => {
      status();
    },
    GitMergeInto: () => false,
    GitAbortMerge: () => {
      const st = status();
      st.merging = false;
      st.conflicts = [];
      st.mergeMsg = '';
      delete st.mergeInto;
    },
    GitContinueMerge: () => {
      const st = status();
      if (st.conflicts.length > 0) throw 'остались конфликты';
      st.merging = false;
      st.mergeMsg = '';
      delete st.mergeInto;
    },
    GitConflict: (path: string) => {
      status();
      const view = extra.conflicts[path];
      if (!view) throw `недопустимый путь "${path}"`;
      return view;
    },
    GitResolveFields: (path: string) => resolved(path),
    GitResolveSide: (path: string) => resolved(path),
    GitResolveContent: (path: string, content: string) => {
      if (/^(<{7}|>{7}|\|{7})( |\r?$)|^={7}\r?$/m.test(content)) throw 'в файле остались маркеры конфликта <<<<<<< / ======= / >>>>>>>';
      resolved(path);
    },
    GitDiff: (path: string) => {
      status();
      const d = extra.diffs[path] ?? { old: requestYaml('{{baseUrl}}/users/1'), new: requestYaml('{{baseUrl}}/users/:id', 'docs: Один пользователь\n') };
      return { path, oldName: 'HEAD', ...d };
    },
    GitCommitDiff: (hash: string, path: string) => {
      status();
      const d = extra.diffs[`${hash}:${path}`] ?? { old: '', new: requestYaml('{{baseUrl}}/users') };
      return { path, oldName: '', newName: hash.slice(0, 8), ...d };
    },
    GitDescribe: (path: string, hash: string) => {
      status();
      return (
        extra.describe[hash ? `${hash}:${path}` : path] ?? {
          kind: 'request',
          title: 'Получить пользователя',
          status: 'changed',
          changes: [
            { kind: 'changed', text: 'URL: {{baseUrl}}/users/1 → {{baseUrl}}/users/:id' },
            { kind: 'added', text: 'описание' },
          ],
        }
      );
    },
    GitDiscard: (path: string) => {
      const st = status();
      st.changes = st.changes.filter((c) => c.path !== path);
    },
    GitDiscardAll: () => {
      status().changes = [];
    },
    GitLog: (limit: number, skip: number) => {
      status();
      return extra.log.slice(skip, skip + limit);
    },
    GitCommitFiles: (hash: string) => {
      status();
      return extra.files[hash] ?? [{ path: 'users/get-user.yaml', relPath: 'users/get-user.yaml', status: 'M' }];
    },
    GitSuggestMessage: () => {
      status();
      return extra.suggestion;
    },
    GitStash: () => {
      const st = status();
      st.changes = [];
      st.stashes = (st.stashes ?? 0) + 1;
    },
    GitStashPop: () => {
      const st = status();
      if (!st.stashes) throw 'нет отложенных изменений';
      st.stashes--;
    },
    GitAddRemote: (url: string) => {
      const st = status();
      st.remote = url;
      st.remoteName = 'origin';
      st.remotes = [{ name: 'origin', url, webUrl: '' }, ...(st.remotes ?? []).filter((r) => r.name !== 'origin')];
    },
    GitSetRemote: (name: string, url: string) => {
      const st = status();
      const list = st.remotes ?? [];
      const found = list.find((r) => r.name === name);
      if (found) found.url = url;
      else list.push({ name, url, webUrl: '' });
      st.remotes = list;
      if (!st.remote || name === (st.remoteName || 'origin')) {
        st.remote = url;
        st.remoteName = name;
      }
    },
    GitRenameRemote: (from: string, to: string) => {
      const st = status();
      for (const r of st.remotes ?? []) if (r.name === from) r.name = to;
      if (st.remoteName === from) st.remoteName = to;
    },
    GitRemoveRemote: (name: string) => {
      const st = status();
      st.remotes = (st.remotes ?? []).filter((r) => r.name !== name);
      if ((st.remoteName || 'origin') === name) {
        st.remote = st.remotes[0]?.url ?? '';
        st.remoteName = st.remotes[0]?.name ?? '';
      }
    },
    GitPullRequestURL: (branch: string) => (status().webUrl ? `${status().webUrl}/compare/${branch}?expand=1` : ''),
    GitClone: (address: string, folder: string) => {
      if (!address.trim() || !folder) throw 'укажите URL и папку';
      const name = address.trim().replace(/\/+$/, '').split('/').pop()!.replace(/\.git$/, '').split(':').pop() || 'repo';
      const path = `${folder.replace(/\/+$/, '')}/${name}`;
      if (!s.state.collections.has(path)) {
        s.state.collections.set(path, { path, name, settings: { name }, environments: [], items: [], requests: new Map(), problems: [] });
      }
      return path;
    },
    SetGitHubToken: (token: string) => {
      extra.token = token.trim();
      return extra.token ? 'octocat' : '';
    },
    GitCredentials: () => extra.creds,
    GitSetCredential: (host: string, user: string, secret: string) => {
      const h = normHost(host);
      if (!h || !secret.trim()) throw 'укажите сервер и токен (пароль)';
      extra.secrets[h] = secret.trim();
      extra.creds = [{ host: h, user: user.trim() }, ...extra.creds.filter((c) => c.host !== h)];
    },
    GitDeleteCredential: (host: string) => {
      const h = normHost(host);
      delete extra.secrets[h];
      extra.creds = extra.creds.filter((c) => c.host !== h);
    },
  };
}
