// AppStore: the open collection, its request tabs with drafts, saving and sending, dialogs and
// toasts. Every call from a view goes through these actions; the application object is reached
// only through the Api given at creation (a fake one in tests).

import { createStore, type StoreApi } from 'zustand/vanilla';
import { useStore } from 'zustand';
import { t, tp } from '../i18n';
import { AppApi, type Api } from './api';
import { errorText } from './bridge';
import { ExampleEditorRegistry } from './examples';
import { isUnder, mapPath } from './paths';
import { pathQueue } from './pathQueue';
import { fromStored, isDirty, isStreaming, requestSnapshot, toStored } from './request';
import type { DialogKind, DialogRecord, KeptResponse, OpenDialog, RequestTab, Toast, View } from './records';
import type { CollectionInfo, Example, Execution, GitState, Request, StreamEvent } from './types';

export const TOAST_LIFE_MS = 2800;
export const ERROR_TOAST_LIFE_MS = 8000;
export const MAX_TOASTS = 4;
export const MAX_PREVIOUS_RESPONSES = 5;
export const MAX_KEPT_RESPONSE_BYTES = 2097152;
export const MAX_STREAM_EVENTS = 2000;
export const DEFAULT_SIDEBAR_WIDTH = 280;

export type SidebarView = 'collection' | 'history' | 'git';

export interface WithSavedTexts {
  title?: string;
  message?: string;
  okLabel?: string;
}

export interface AppState {
  info: CollectionInfo | null;
  tabs: RequestTab[];
  active: string | null;
  dialogs: OpenDialog[];
  toasts: Toast[];
  sidebarView: SidebarView;
  sidebarWidth: number;
  collapsed: string[];
  openExamples: string[];
  filter: string;
  git: GitState | null;
  gitRev: number;
  gitBusy: string | null;
  view: View | null;
  historyRev: number;
  commitMsg: string;

  setInfo(info: CollectionInfo | null): void;
  toast(text: string, kind?: 'info' | 'error'): void;
  dismissToast(id: number): void;
  fail(error: unknown): void;
  openDialog(record: DialogRecord | null): void;
  /** Removes one dialog by its key, wherever it stands in the stack. */
  closeDialog(key: number): void;
  closeDialogs(kind?: DialogKind): void;
  setSidebarView(view: SidebarView): void;
  setSidebarWidth(width: number): void;
  setFilter(filter: string): void;
  setCommitMsg(message: string): void;
  setView(view: View | null): void;
  toggleFolder(path: string, open?: boolean): void;
  toggleExamples(path: string, open?: boolean): void;
  openRequest(path: string): Promise<boolean>;
  openExample(path: string, index: number): Promise<void>;
  commitExamples(path: string, change: (examples: Example[]) => Example[], options?: { fromEditor?: boolean }): Promise<boolean>;
  requestCloseTab(path: string): void;
  requestCloseTabs(paths: string[]): void;
  closeTab(path: string): void;
  moveTab(path: string, index: number): void;
  setActive(path: string): void;
  cycleTab(step: 1 | -1): void;
  updateDraft(path: string, change: (draft: Request) => Request): void;
  patchTab(path: string, fields: Partial<RequestTab>): void;
  save(path: string): Promise<boolean>;
  saveAll(): Promise<boolean>;
  send(path: string): Promise<void>;
  primaryAction(path: string): Promise<void>;
  connect(path: string): Promise<void>;
  disconnect(path: string): Promise<void>;
  streamEvent(message: StreamEvent): void;
  setEnv(file: string): Promise<void>;
  renamePath(from: string, to: string): Promise<void>;
  dropPath(path: string): void;
  withSaved<T>(action: () => T | Promise<T>, texts?: WithSavedTexts): Promise<T | undefined>;
  closeCollection(): Promise<void>;
  refreshGit(): Promise<void>;
  gitOp(label: string, operation: () => Promise<unknown>, success?: string, options?: { save?: boolean }): Promise<boolean>;
  syncTabs(): Promise<void>;
  restoreUI(): Promise<void>;
  openCollectionPath(folder: string, create: boolean, quiet?: boolean): Promise<boolean>;
}

export type AppStoreApi = StoreApi<AppState>;

export function dirtyTabs(state: Pick<AppState, 'tabs'>): RequestTab[] {
  return state.tabs.filter(isDirty);
}

function newTab(request: Request): RequestTab {
  const draft = fromStored(request);
  return { rel: request.relPath, draft, saved: requestSnapshot(draft), sending: false };
}

function keepable(response: Execution | undefined): response is Execution {
  return !!response && !response.error && !response.cancelled && (response.size ?? 0) <= MAX_KEPT_RESPONSE_BYTES;
}

export function createAppStore(api: Api): AppStoreApi {
  let dialogSeq = 0;
  let toastSeq = 0;
  // Stream events that came before StreamOpen answered with their session's id.
  const held = new Map<string, StreamEvent['event'][]>();

  return createStore<AppState>()((set, get) => {
    const tab = (path: string) => get().tabs.find((x) => x.rel === path);
    const patch = (path: string, change: (tab: RequestTab) => RequestTab) =>
      set((s) => ({ tabs: s.tabs.map((x) => (x.rel === path ? change(x) : x)) }));
    const env = () => get().info?.activeEnv ?? '';
    const ignore = () => {};

    function confirm(record: Omit<Extract<DialogRecord, { kind: 'confirm' }>, 'kind'>) {
      get().openDialog({ kind: 'confirm', ...record });
    }

    async function readTree() {
      const tree = await api.tree();
      set((s) => (s.info ? { info: { ...s.info, tree } } : {}));
    }

    function closeAll(paths: string[]) {
      for (const path of paths) get().closeTab(path);
    }

    async function saveInOrder(paths: string[]): Promise<boolean> {
      for (const path of paths) {
        if (!(await get().save(path))) return false;
      }
      return true;
    }

    return {
      info: null,
      tabs: [],
      active: null,
      dialogs: [],
      toasts: [],
      sidebarView: 'collection',
      sidebarWidth: DEFAULT_SIDEBAR_WIDTH,
      collapsed: [],
      openExamples: [],
      filter: '',
      git: null,
      gitRev: 0,
      gitBusy: null,
      view: null,
      historyRev: 0,
      commitMsg: '',

      setInfo(info) {
        const previous = get().info;
        if (info === null || (previous !== null && previous.path !== info.path)) {
          ExampleEditorRegistry.cancelAll();
          set({ info, tabs: [], active: null, git: null, view: null, filter: '', collapsed: [], openExamples: [] });
        } else {
          set({ info });
        }
      },

      toast(text, kind = 'info') {
        const id = ++toastSeq;
        set((s) => ({ toasts: [...s.toasts, { id, text, kind }].slice(-MAX_TOASTS) }));
        setTimeout(() => get().dismissToast(id), kind === 'error' ? ERROR_TOAST_LIFE_MS : TOAST_LIFE_MS);
      },

      dismissToast(id) {
        set((s) => ({ toasts: s.toasts.filter((x) => x.id !== id) }));
      },

      fail(error) {
        get().toast(errorText(error), 'error');
      },

      openDialog(record) {
        if (record === null) set((s) => ({ dialogs: s.dialogs.slice(0, -1) }));
        else set((s) => ({ dialogs: [...s.dialogs, { ...record, key: ++dialogSeq } as OpenDialog] }));
      },

      closeDialog(key) {
        set((s) => ({ dialogs: s.dialogs.filter((d) => d.key !== key) }));
      },

      closeDialogs(kind) {
        set((s) => ({ dialogs: kind === undefined ? [] : s.dialogs.filter((d) => d.kind !== kind) }));
      },

      setSidebarView: (sidebarView) => set({ sidebarView }),
      setSidebarWidth: (sidebarWidth) => set({ sidebarWidth }),
      setFilter: (filter) => set({ filter }),
      setCommitMsg: (commitMsg) => set({ commitMsg }),
      setView: (view) => set({ view }),

      toggleFolder(path, open) {
        set((s) => {
          const collapsed = s.collapsed.includes(path);
          const expand = open ?? collapsed;
          if (expand) return collapsed ? { collapsed: s.collapsed.filter((p) => p !== path) } : {};
          return collapsed ? {} : { collapsed: [...s.collapsed, path] };
        });
      },

      toggleExamples(path, open) {
        set((s) => {
          const shown = s.openExamples.includes(path);
          const show = open ?? !shown;
          if (show) return shown ? {} : { openExamples: [...s.openExamples, path] };
          return shown ? { openExamples: s.openExamples.filter((p) => p !== path) } : {};
        });
      },

      async openRequest(path) {
        if (tab(path)) {
          get().setActive(path);
          return true;
        }
        const collection = get().info?.path;
        try {
          const request = await api.getRequest(path);
          if (get().info?.path !== collection) return false;
          // Two quick opens of one path make one tab.
          if (!tab(path)) set((s) => ({ tabs: [...s.tabs, newTab({ ...request, relPath: path })] }));
          set({ active: path, view: null });
          return true;
        } catch (err) {
          get().fail(err);
          return false;
        }
      },

      async openExample(path, index) {
        await get().openRequest(path);
        if (!tab(path)) return;
        get().toggleExamples(path, true);
        set({ active: path, view: { kind: 'example', rel: path, index } });
      },

      async commitExamples(path, change, options) {
        try {
          if (!options?.fromEditor) await ExampleEditorRegistry.flushUnder(path);
          const stored = await pathQueue(path, async () => {
            const current = await api.getRequest(path);
            return fromStored(await api.saveRequest({ ...current, examples: change(current.examples ?? []) }));
          });
          patch(path, (x) =>
            isDirty(x)
              ? { ...x, draft: { ...x.draft, examples: stored.examples }, saved: requestSnapshot(stored) }
              : { ...x, draft: stored, saved: requestSnapshot(stored) },
          );
          await readTree();
          void get().refreshGit();
          return true;
        } catch (err) {
          get().fail(err);
          return false;
        }
      },

      requestCloseTab(path) {
        const x = tab(path);
        if (!x) return;
        if (!isDirty(x)) {
          get().closeTab(path);
          return;
        }
        confirm({
          title: t('Несохранённые изменения'),
          message: t('Сохранить изменения в «{name}» перед закрытием?', { name: x.draft.name }),
          okLabel: t('Сохранить'),
          ok: () => {
            void get().save(path).then((saved) => saved && get().closeTab(path));
          },
          alt: { label: t('Не сохранять'), onClick: () => get().closeTab(path) },
        });
      },

      requestCloseTabs(paths) {
        const dirty = get().tabs.filter((x) => paths.includes(x.rel) && isDirty(x)).map((x) => x.rel);
        if (dirty.length === 0) {
          closeAll(paths);
          return;
        }
        confirm({
          title: t('Несохранённые изменения'),
          message: tp(
            dirty.length,
            'В {n} вкладке есть несохранённые изменения. Сохранить?|В {n} вкладках есть несохранённые изменения. Сохранить?|В {n} вкладках есть несохранённые изменения. Сохранить?',
          ),
          okLabel: t('Сохранить все'),
          ok: () => {
            void saveInOrder(dirty).then((saved) => saved && closeAll(paths));
          },
          alt: { label: t('Не сохранять'), onClick: () => closeAll(paths) },
        });
      },

      closeTab(path) {
        const s = get();
        const index = s.tabs.findIndex((x) => x.rel === path);
        if (index < 0) return;
        const x = s.tabs[index];
        if (x.stream?.id) api.streamClose(x.stream.id).catch(ignore);
        if (x.sending && x.sendId) api.cancelSend(x.sendId).catch(ignore);
        const tabs = s.tabs.filter((_, i) => i !== index);
        let active = s.active;
        if (active === path) active = tabs.length ? tabs[Math.min(index, tabs.length - 1)].rel : null;
        const view = s.view?.kind === 'example' && s.view.rel === path ? null : s.view;
        set({ tabs, active, view });
      },

      moveTab(path, index) {
        set((s) => {
          const from = s.tabs.findIndex((x) => x.rel === path);
          if (from < 0) return {};
          const tabs = s.tabs.filter((_, i) => i !== from);
          tabs.splice(Math.max(0, Math.min(index, tabs.length)), 0, s.tabs[from]);
          return { tabs };
        });
      },

      setActive: (path) => set({ active: path, view: null }),

      cycleTab(step) {
        const { tabs, active } = get();
        if (tabs.length === 0) return;
        const index = tabs.findIndex((x) => x.rel === active);
        const next = index < 0 ? (step > 0 ? 0 : tabs.length - 1) : (index + step + tabs.length) % tabs.length;
        get().setActive(tabs[next].rel);
      },

      updateDraft(path, change) {
        patch(path, (x) => ({ ...x, draft: change(x.draft) }));
      },

      patchTab(path, fields) {
        patch(path, (x) => ({ ...x, ...fields }));
      },

      async save(path) {
        const start = tab(path);
        if (!start || start.saving) return false;
        patch(path, (x) => ({ ...x, saving: true }));
        try {
          await ExampleEditorRegistry.flushUnder(path);
          const draft = tab(path)?.draft ?? start.draft;
          const snapshot = requestSnapshot(draft);
          const stored = await pathQueue(path, async () => fromStored(await api.saveRequest(toStored(draft))));
          patch(path, (x) => ({
            ...x,
            saving: false,
            saved: requestSnapshot(stored),
            // Edits typed while the save ran stay, and leave the tab dirty.
            draft: requestSnapshot(x.draft) === snapshot ? stored : x.draft,
          }));
          await readTree();
          void get().refreshGit();
          return true;
        } catch (err) {
          patch(path, (x) => ({ ...x, saving: false }));
          get().fail(err);
          return false;
        }
      },

      async saveAll() {
        return saveInOrder(dirtyTabs(get()).map((x) => x.rel));
      },

      async send(path) {
        const x = tab(path);
        if (!x) return;
        if (x.sending) {
          if (x.sendId) api.cancelSend(x.sendId).catch(ignore);
          return;
        }
        const sendId = `${path}#${Date.now()}`;
        patch(path, (y) => ({ ...y, sending: true, sendId, sendStarted: Date.now() }));
        const current = () => {
          const y = tab(path);
          return y && y.sendId === sendId ? y : undefined;
        };
        try {
          const response = await api.send(sendId, toStored(x.draft), env());
          if (!current()) return;
          const now = Date.now();
          patch(path, (y) => {
            let prevResponses: KeptResponse[] = y.prevResponses ?? [];
            if (keepable(y.response)) prevResponses = [{ response: y.response, at: y.respAt ?? now }, ...prevResponses].slice(0, MAX_PREVIOUS_RESPONSES);
            return { ...y, response, respAt: now, prevResponses, sending: false, sendId: undefined };
          });
          set((s) => ({ historyRev: s.historyRev + 1 }));
          const collection = get().info?.path;
          // Scripts may have changed current values.
          api.info().then(
            (info) => {
              if (info && get().info?.path === collection && info.path === collection) set({ info });
            },
            ignore,
          );
        } catch (err) {
          if (!current()) return;
          patch(path, (y) => ({ ...y, sending: false, sendId: undefined }));
          get().fail(err);
        }
      },

      async primaryAction(path) {
        const x = tab(path);
        if (!x) return;
        if (isStreaming(x)) await (x.stream?.open ? get().disconnect(path) : get().connect(path));
        else await get().send(path);
      },

      async connect(path) {
        const x = tab(path);
        if (!x || x.stream?.connecting) return;
        patch(path, (y) => ({ ...y, stream: { id: '', open: false, connecting: true, events: [] } }));
        try {
          const id = await api.streamOpen(toStored(x.draft), env());
          if (!tab(path)?.stream?.connecting) {
            api.streamClose(id).catch(ignore);
          } else {
            patch(path, (y) => ({ ...y, stream: { id, open: true, connecting: false, events: y.stream?.events ?? [] } }));
            const early = held.get(id) ?? [];
            held.delete(id);
            for (const event of early) get().streamEvent({ id, event });
          }
        } catch (err) {
          patch(path, (y) => ({ ...y, stream: undefined }));
          get().fail(err);
        }
        if (!get().tabs.some((y) => y.stream?.connecting)) held.clear();
      },

      async disconnect(path) {
        const id = tab(path)?.stream?.id;
        if (!id) return;
        try {
          await api.streamClose(id);
        } catch (err) {
          get().fail(err);
        }
      },

      streamEvent({ id, event }) {
        const s = get();
        const owner = s.tabs.find((x) => x.stream?.id === id && !x.stream.connecting);
        if (owner) {
          patch(owner.rel, (x) => ({
            ...x,
            stream: { ...x.stream!, open: event.kind !== 'close', events: [...x.stream!.events, event].slice(-MAX_STREAM_EVENTS) },
          }));
        } else if (s.tabs.some((x) => x.stream?.connecting)) {
          const list = held.get(id) ?? [];
          list.push(event);
          held.set(id, list);
        }
      },

      async setEnv(file) {
        set((s) => (s.info ? { info: { ...s.info, activeEnv: file } } : {}));
        try {
          await api.setActiveEnv(file);
        } catch (err) {
          get().fail(err);
        }
      },

      async renamePath(from, to) {
        const map = (path: string) => mapPath(path, from, to);
        const moved: { rel: string; dirty: boolean }[] = [];
        set((s) => ({
          tabs: s.tabs.map((x) => {
            const rel = map(x.rel);
            if (rel === x.rel) return x;
            moved.push({ rel, dirty: isDirty(x) });
            return { ...x, rel, draft: { ...x.draft, relPath: rel } };
          }),
          active: s.active === null ? null : map(s.active),
          collapsed: s.collapsed.map(map),
          openExamples: s.openExamples.map(map),
          view: s.view?.kind === 'example' ? { ...s.view, rel: map(s.view.rel) } : s.view,
        }));
        await Promise.all(
          moved.map(async ({ rel, dirty }) => {
            try {
              const stored = fromStored(await api.getRequest(rel));
              patch(rel, (x) => ({
                ...x,
                draft: dirty ? { ...x.draft, relPath: stored.relPath, name: stored.name } : stored,
                saved: requestSnapshot(stored),
              }));
            } catch {
              // The tab keeps its draft under the new path.
            }
          }),
        );
      },

      dropPath(path) {
        ExampleEditorRegistry.cancelUnder(path);
        const s = get();
        const gone = s.tabs.filter((x) => isUnder(x.rel, path));
        for (const x of gone) if (x.stream?.id) api.streamClose(x.stream.id).catch(ignore);
        const tabs = s.tabs.filter((x) => !isUnder(x.rel, path));
        const active = s.active !== null && tabs.some((x) => x.rel === s.active) ? s.active : (tabs[0]?.rel ?? null);
        const view = s.view?.kind === 'example' && isUnder(s.view.rel, path) ? null : s.view;
        set({ tabs, active, view, openExamples: s.openExamples.filter((p) => !isUnder(p, path)) });
      },

      withSaved<T>(action: () => T | Promise<T>, texts?: WithSavedTexts): Promise<T | undefined> {
        const dirty = dirtyTabs(get()).length;
        if (dirty === 0) return Promise.resolve(action());
        return new Promise<T | undefined>((resolve, reject) => {
          const run = () => {
            Promise.resolve()
              .then(action)
              .then((value) => resolve(value), reject);
          };
          confirm({
            title: texts?.title ?? t('Несохранённые изменения'),
            message:
              texts?.message ??
              tp(
                dirty,
                '{n} вкладка не сохранена. Сохранить перед продолжением?|{n} вкладки не сохранены. Сохранить перед продолжением?|{n} вкладок не сохранено. Сохранить перед продолжением?',
              ),
            okLabel: texts?.okLabel ?? t('Сохранить и продолжить'),
            ok: () => {
              void get().saveAll().then((saved) => (saved ? run() : resolve(undefined)));
            },
            cancel: () => resolve(undefined),
            alt: { label: t('Продолжить без сохранения'), onClick: run },
          });
        });
      },

      closeCollection() {
        const close = async () => {
          for (const x of get().tabs) if (x.stream?.id) api.streamClose(x.stream.id).catch(ignore);
          try {
            await api.closeCollection();
          } catch (err) {
            get().fail(err);
          }
          get().closeDialogs();
          get().setInfo(null);
        };
        const dirty = dirtyTabs(get()).length;
        if (dirty === 0) return close();
        return new Promise<void>((resolve) => {
          confirm({
            title: t('Закрыть коллекцию'),
            message: tp(
              dirty,
              '{n} вкладка не сохранена. Сохранить перед закрытием?|{n} вкладки не сохранены. Сохранить перед закрытием?|{n} вкладок не сохранено. Сохранить перед закрытием?',
            ),
            okLabel: t('Сохранить и закрыть'),
            ok: () => {
              void get().saveAll().then((saved) => (saved ? close() : undefined)).then(resolve);
            },
            cancel: () => resolve(),
            alt: { label: t('Закрыть без сохранения'), onClick: () => void close().then(resolve) },
          });
        });
      },

      async refreshGit() {
        const collection = get().info?.path;
        if (!collection) return;
        try {
          const git = await api.git.state();
          if (get().info?.path !== collection) return;
          set((s) => ({ git, gitRev: s.gitRev + 1 }));
          const view = get().view;
          const status = git.status;
          if (view?.kind === 'diff' && !view.commit && !(status?.changes ?? []).some((c) => c.path === view.path)) set({ view: null });
          if (view?.kind === 'conflict' && !(status?.conflicts ?? []).some((c) => c.path === view.path)) set({ view: null });
        } catch (err) {
          get().fail(err);
        }
      },

      async gitOp(label, operation, success, options) {
        const s = get();
        if (s.gitBusy !== null) return false;
        if (options?.save && dirtyTabs(s).length > 0) {
          const result = await s.withSaved(() => get().gitOp(label, operation, success, { ...options, save: false }), {
            message: t('Сначала сохраните вкладки: Git работает с файлами на диске, несохранённые правки в операцию не попадут.'),
          });
          return result ?? false;
        }
        set({ gitBusy: label });
        const retry = () => get().gitOp(label, operation, success, options);
        let ok = false;
        try {
          await operation();
          if (success) get().toast(success);
          ok = true;
        } catch (err) {
          const text = errorText(err);
          if (text.startsWith('GIT_AUTH_REQUIRED|')) {
            const [host, ...rest] = text.slice('GIT_AUTH_REQUIRED|'.length).split('|');
            get().openDialog({ kind: 'gitAuth', host, message: rest.join('|'), retry });
          } else if (text === 'GIT_IDENTITY_MISSING') {
            get().openDialog({ kind: 'identity', retry });
          } else {
            get().fail(err);
          }
        }
        set({ gitBusy: null });
        try {
          get().setInfo(await api.reload());
        } catch (err) {
          get().fail(err);
        }
        await get().syncTabs();
        await get().refreshGit();
        return ok;
      },

      async syncTabs() {
        const clean = get().tabs.filter((x) => !isDirty(x));
        const results = await Promise.all(
          clean.map(async (x) => {
            try {
              return { x, stored: fromStored(await api.getRequest(x.rel)) };
            } catch {
              return { x, stored: null };
            }
          }),
        );
        // A tab edited while its file was read keeps the edits.
        const untouched = (rel: string, before: RequestTab) => {
          const now = tab(rel);
          return now !== undefined && now.draft === before.draft && now.saved === before.saved;
        };
        let removed = 0;
        for (const { x, stored } of results) {
          if (!untouched(x.rel, x)) continue;
          if (stored) {
            patch(x.rel, (y) => ({ ...y, draft: stored, saved: requestSnapshot(stored) }));
          } else {
            removed++;
            set((s) => ({ tabs: s.tabs.filter((y) => y.rel !== x.rel) }));
          }
        }
        set((s) => ({
          active: s.active !== null && s.tabs.some((y) => y.rel === s.active) ? s.active : (s.tabs[0]?.rel ?? null),
        }));
        if (removed > 0) {
          get().toast(
            tp(
              removed,
              '{n} вкладка закрыта: файл удалён на диске|{n} вкладки закрыты: файлы удалены на диске|{n} вкладок закрыто: файлы удалены на диске',
            ),
          );
        }
      },

      async restoreUI() {
        const collection = get().info?.path;
        let state;
        try {
          state = await api.getUIState();
        } catch {
          return;
        }
        if (!state || get().info?.path !== collection) return;
        const sidebarTab = state.sidebarTab;
        set({
          collapsed: state.collapsed ?? [],
          sidebarWidth: state.sidebarWidth || DEFAULT_SIDEBAR_WIDTH,
          sidebarView: sidebarTab === 'collection' || sidebarTab === 'history' || sidebarTab === 'git' ? sidebarTab : 'collection',
        });
        const read = await Promise.all(
          (state.openTabs ?? []).map((path) => api.getRequest(path).then((request) => ({ path, request }), () => null)),
        );
        if (get().info?.path !== collection) return;
        for (const item of read) {
          if (!item || tab(item.path)) continue;
          set((s) => ({ tabs: [...s.tabs, newTab({ ...item.request, relPath: item.path })] }));
        }
        const tabs = get().tabs;
        set({ active: tabs.some((x) => x.rel === state.active) ? state.active : (tabs[0]?.rel ?? null) });
      },

      async openCollectionPath(folder, create, quiet = false) {
        try {
          get().setInfo(await api.openCollection(folder, create));
          return true;
        } catch (err) {
          if (quiet) return false;
          const text = errorText(err);
          if (text === 'NOT_A_COLLECTION') {
            confirm({
              title: t('Это не коллекция'),
              message: t('В папке нет файла corvane.yaml. Создать новую коллекцию в «{dir}»?', { dir: folder }),
              okLabel: t('Создать коллекцию'),
              ok: () => void get().openCollectionPath(folder, true),
            });
          } else if (text === 'DIR_NOT_FOUND') {
            confirm({
              title: t('Папка не найдена'),
              message: t('Папки «{dir}» больше нет — её переместили или удалили. Убрать её из списка недавних?', { dir: folder }),
              okLabel: t('Убрать из списка'),
              ok: () => {
                api.removeRecent(folder).then(
                  () => window.dispatchEvent(new Event('corvane:recent')),
                  (e: unknown) => get().fail(e),
                );
              },
            });
          } else {
            get().fail(err);
          }
          return false;
        }
      },
    };
  });
}

/** The page's one store. */
export const AppStore = createAppStore(AppApi);

export function useApp<T>(selector: (state: AppState) => T): T {
  return useStore(AppStore, selector);
}
