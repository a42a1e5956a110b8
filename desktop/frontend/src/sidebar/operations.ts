// What the tree, its menus and the window's shortcuts do to requests, folders and examples.
// Every change goes to the application object and is followed by a fresh collection info.

import { AppApi as api } from '../core/api';
import { ExampleEditorRegistry, exampleFromSend } from '../core/examples';
import { isDirty, toStored } from '../core/request';
import { isUnder } from '../core/paths';
import { AppStore } from '../core/store';
import type { Example, TreeNode } from '../core/types';
import { t } from '../i18n';
import { copyText } from '../frame/clipboard';

const store = () => AppStore.getState();

async function refreshInfo() {
  store().setInfo(await api.info());
}

export function promptRename(path: string, name: string): void {
  store().openDialog({
    kind: 'prompt',
    title: t('Переименовать'),
    label: t('Новое название'),
    value: name,
    okLabel: t('Переименовать'),
    hint: t('Файл на диске тоже будет переименован.'),
    ok: (text) => void renameItem(path, name, text),
  });
}

export async function renameItem(path: string, oldName: string, name: string): Promise<void> {
  if (name === oldName) return;
  try {
    await ExampleEditorRegistry.flushUnder(path);
    const next = await api.rename(path, name);
    await refreshInfo();
    await store().renamePath(path, next);
  } catch (err) {
    store().fail(err);
  }
}

export function promptNewFolder(parent: string): void {
  store().openDialog({
    kind: 'prompt',
    title: t('Новая папка'),
    label: t('Название'),
    value: t('Новая папка'),
    okLabel: t('Создать'),
    ok: (name) => void createFolder(parent, name),
  });
}

async function createFolder(parent: string, name: string): Promise<void> {
  try {
    const path = await api.createFolder(parent, name);
    await refreshInfo();
    if (parent !== '') store().toggleFolder(parent, true);
    store().toggleFolder(path, true);
  } catch (err) {
    store().fail(err);
  }
}

export function confirmDelete(node: TreeNode): void {
  const folder = node.kind === 'folder';
  const dirtyInside = store().tabs.some((x) => isUnder(x.rel, node.relPath) && isDirty(x));
  let message = folder
    ? t('Удалить папку «{name}» со всеми запросами?', { name: node.name })
    : t('Удалить запрос «{name}»?', { name: node.name });
  if (dirtyInside) message += `\n\n${t('Несохранённые изменения в открытых вкладках будут потеряны.')}`;
  message += `\n${t('Файлы можно вернуть через Git, пока изменения не закоммичены.')}`;
  store().openDialog({
    kind: 'confirm',
    danger: true,
    title: folder ? t('Удалить папку') : t('Удалить запрос'),
    message,
    ok: () => void deleteItem(node.relPath),
  });
}

async function deleteItem(path: string): Promise<void> {
  try {
    await api.remove(path);
    store().dropPath(path);
    await refreshInfo();
    void store().refreshGit();
  } catch (err) {
    store().fail(err);
  }
}

export async function duplicateRequest(path: string): Promise<void> {
  try {
    const copy = await api.duplicate(path);
    await refreshInfo();
    await store().openRequest(copy.relPath);
  } catch (err) {
    store().fail(err);
  }
}

export async function copyAsCurl(path: string): Promise<void> {
  try {
    const tab = store().tabs.find((x) => x.rel === path);
    const request = tab ? Promise.resolve(toStored(tab.draft)) : api.getRequest(path);
    await copyText(request.then((r) => api.copyAsCurl(r, store().info?.activeEnv ?? '')));
    store().toast(t('cURL скопирован'));
  } catch (err) {
    store().fail(err);
  }
}

export async function addExample(path: string): Promise<void> {
  if (!(await store().openRequest(path))) return;
  const tab = store().tabs.find((x) => x.rel === path);
  if (!tab) return;
  let index = 0;
  const ok = await store().commitExamples(path, (examples) => {
    index = examples.length;
    const example: Example = {
      name: t('Пример {n}', { n: examples.length + 1 }),
      status: 200,
      headers: [{ name: 'Content-Type', value: 'application/json' }],
      body: '{\n  \n}',
      request: exampleFromSend(tab.draft),
    };
    return [...examples, example];
  });
  if (ok) await store().openExample(path, index);
}

export function duplicateExample(path: string, index: number): void {
  void store().commitExamples(path, (examples) =>
    examples[index] ? [...examples, { ...examples[index], name: t('{name} (копия)', { name: examples[index].name }) }] : examples,
  );
}

export function confirmDeleteExample(path: string, index: number, name: string): void {
  store().openDialog({
    kind: 'confirm',
    danger: true,
    title: t('Удалить пример'),
    message: t('Удалить пример «{name}»?', { name }),
    ok: () => {
      const view = store().view;
      if (view?.kind === 'example' && view.rel === path) store().setView(null);
      void store().commitExamples(path, (examples) => examples.filter((_, i) => i !== index));
    },
  });
}

/** Moves an item into `folder` ahead of `before` (empty: at the end). */
export async function moveItem(path: string, folder: string, before: string): Promise<void> {
  try {
    await ExampleEditorRegistry.flushUnder(path);
    const next = await api.move(path, folder, before);
    await refreshInfo();
    if (next !== path) await store().renamePath(path, next);
    if (folder !== '') store().toggleFolder(folder, true);
  } catch (err) {
    store().fail(err);
  }
}

export function openImport(parent: string, extra?: { path?: string; file?: { name: string; text: string } }): void {
  const top = store().dialogs.at(-1);
  if (top?.kind === 'import') store().closeDialog(top.key);
  store().openDialog({ kind: 'import', parent, ...extra });
}
