// @vitest-environment happy-dom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, expect, test } from 'vitest';
import { AppStore } from '../core/store';
import type { ConfirmDialog } from '../core/records';
import { GitAccessTab } from './GitAccessTab';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let cleanup: (() => void) | undefined;
afterEach(() => {
  cleanup?.();
  delete window.main;
  AppStore.setState({ dialogs: [], toasts: [] });
});

/** The tab over an application object that keeps a token and two saved logins. */
async function mount() {
  let token = '';
  let creds = [
    { host: 'gitlab.company.ru', user: 'timur' },
    { host: 'git.local:8443', user: '' },
  ];
  const calls: [string, unknown[]][] = [];
  const handlers: Record<string, (...args: any[]) => unknown> = {
    GitCredentials: () => creds,
    GitState: () => ({ available: true, version: '2', isRepo: false, status: null, branches: [], hasToken: token !== '' }),
    SetGitHubToken: (value: string) => {
      token = value.trim();
      return token ? 'octocat' : '';
    },
    GitDeleteCredential: (host: string) => {
      creds = creds.filter((c) => c.host !== host);
    },
  };
  window.main = Object.fromEntries(
    Object.entries(handlers).map(([name, fn]) => [
      name,
      async (...args: unknown[]) => {
        calls.push([name, args]);
        return fn(...args);
      },
    ]),
  );
  const host = document.createElement('div');
  document.body.appendChild(host);
  const root = createRoot(host);
  await act(async () => root.render(<GitAccessTab />));
  cleanup = () => {
    act(() => root.unmount());
    host.remove();
  };
  const button = (text: string) => [...host.querySelectorAll('button')].find((b) => b.textContent === text || b.title === text);
  return { host, calls, button, settle: () => act(async () => {}) };
}

function type(input: HTMLInputElement, value: string) {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

test('the GitHub token: saved with its login shown, then deleted; the secret never comes back', async () => {
  const { host, calls, button, settle } = await mount();
  expect(host.textContent).toContain('Токен не задан.');
  const field = host.querySelector<HTMLInputElement>('input')!;
  expect(field.type).toBe('password');
  expect(button('Сохранить токен')!.disabled).toBe(true);
  act(() => type(field, ' ghp_abc '));
  act(() => field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
  await settle();
  expect(calls.filter(([m]) => m === 'SetGitHubToken')).toEqual([['SetGitHubToken', [' ghp_abc ']]]);
  expect(AppStore.getState().toasts.map((x) => x.text)).toEqual(['GitHub подключён: @octocat']);
  expect(host.textContent).toContain('Токен сохранён.');
  expect(field.value).toBe('');
  expect(field.placeholder).toBe('Новый токен для замены');

  act(() => button('Удалить')!.click());
  await settle();
  expect(calls.filter(([m]) => m === 'SetGitHubToken').at(-1)).toEqual(['SetGitHubToken', ['']]);
  expect(AppStore.getState().toasts.at(-1)!.text).toBe('Токен удалён');
  expect(host.textContent).toContain('Токен не задан.');
  expect(host.textContent).not.toContain('ghp_abc');
});

test('other servers: rows, removal after a confirmation, adding through the access dialog', async () => {
  const { host, calls, button, settle } = await mount();
  const rows = () => [...host.querySelectorAll('.git-cred')].map((r) => r.textContent);
  expect(rows()).toEqual(['gitlab.company.rutimur', 'git.local:8443—']);

  act(() => host.querySelectorAll<HTMLButtonElement>('.git-cred button')[0].click());
  const confirm = AppStore.getState().dialogs.at(-1) as ConfirmDialog & { key: number };
  expect(confirm).toMatchObject({ kind: 'confirm', danger: true, title: 'Удалить доступ', message: 'Удалить сохранённый логин и токен для gitlab.company.ru?' });
  await act(async () => {
    AppStore.getState().closeDialog(confirm.key);
    confirm.ok!();
  });
  await settle();
  expect(calls).toContainEqual(['GitDeleteCredential', ['gitlab.company.ru']]);
  expect(rows()).toEqual(['git.local:8443—']);

  const reads = calls.filter(([m]) => m === 'GitCredentials').length;
  act(() => button('Добавить')!.click());
  expect(AppStore.getState().dialogs.at(-1)).toMatchObject({ kind: 'gitAuth', host: '', message: '' });
  expect((AppStore.getState().dialogs.at(-1) as { retry?: unknown }).retry).toBeUndefined();
  await settle();
  // The list is read again whenever the dialog stack changes.
  expect(calls.filter(([m]) => m === 'GitCredentials').length).toBe(reads + 1);
});
