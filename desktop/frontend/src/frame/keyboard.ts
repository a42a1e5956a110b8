// The window's one key handler: it asks shortcutFor what a press means and does it.

import { NetConsoleStore } from '../console/store';
import type { AppStoreApi } from '../core/store';
import { promptRename } from '../sidebar/operations';
import { registry } from './registry';
import { shortcutFor, type ShortcutAction } from './shortcuts';

export const FILTER_ID = 'sidebar-filter';

function focusFilter(): boolean {
  const field = document.getElementById(FILTER_ID) as HTMLInputElement | null;
  field?.focus();
  field?.select();
  return field !== null;
}

function focusAddress() {
  if (registry.actions.focusAddress) {
    registry.actions.focusAddress();
    return;
  }
  const field = document.getElementById('request-address') as HTMLInputElement | null;
  field?.focus();
  field?.select();
}

function run(action: ShortcutAction, store: AppStoreApi) {
  const s = store.getState();
  const active = s.active;
  switch (action.kind) {
    case 'shortcuts':
      s.openDialog({ kind: 'shortcuts' });
      break;
    case 'save':
      if (active) void s.save(active);
      break;
    case 'saveAll':
      void s.saveAll();
      break;
    case 'primary':
      if (active) void s.primaryAction(active);
      break;
    case 'newRequest':
      s.openDialog({ kind: 'newRequest', folder: action.folder });
      break;
    case 'closeView':
      s.setView(null);
      break;
    case 'closeTab':
      if (active) s.requestCloseTab(active);
      break;
    case 'closeAllTabs':
      s.requestCloseTabs(s.tabs.map((x) => x.rel));
      break;
    case 'cycleTab':
      s.cycleTab(action.step);
      break;
    case 'tab':
      s.setActive(s.tabs[action.index].rel);
      break;
    case 'lastTab':
      if (s.tabs.length) s.setActive(s.tabs[s.tabs.length - 1].rel);
      break;
    case 'focusAddress':
      focusAddress();
      break;
    case 'gitCommitMessage':
      registry.actions.gitCommitMessage?.();
      break;
    case 'gitPush':
      registry.actions.gitPush?.();
      break;
    case 'gitPull':
      registry.actions.gitPull?.();
      break;
    case 'findRequest':
      s.setSidebarView('collection');
      // The sidebar may have to show its collection tab first.
      if (!focusFilter()) requestAnimationFrame(focusFilter);
      break;
    case 'toggleConsole':
      NetConsoleStore.getState().toggle();
      break;
    case 'appSettings':
      s.openDialog({ kind: 'appSettings' });
      break;
    case 'envs':
      s.openDialog({ kind: 'envs' });
      break;
    case 'rename': {
      const tab = s.tabs.find((x) => x.rel === active);
      if (tab) promptRename(tab.rel, tab.draft.name);
      break;
    }
    case 'none':
      break;
  }
}

export function installShortcuts(store: AppStoreApi): () => void {
  const onKey = (e: KeyboardEvent) => {
    if (e.defaultPrevented || e.isComposing) return;
    const s = store.getState();
    const action = shortcutFor(
      {
        code: e.code,
        key: e.key,
        ctrlKey: e.ctrlKey,
        metaKey: e.metaKey,
        shiftKey: e.shiftKey,
        altKey: e.altKey,
        repeat: e.repeat,
        inEditor: e.target instanceof Element && e.target.closest('.cm-editor') !== null,
      },
      {
        dialogOpen: s.dialogs.length > 0,
        shortcutsOpen: s.dialogs.some((d) => d.kind === 'shortcuts'),
        collectionOpen: s.info !== null,
        viewShown: s.view !== null,
        activeTab: s.active,
        tabCount: s.tabs.length,
      },
    );
    if (!action) return;
    e.preventDefault();
    run(action, store);
  };
  window.addEventListener('keydown', onKey);
  return () => window.removeEventListener('keydown', onKey);
}
