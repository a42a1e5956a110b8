// The seams through which the areas put their views into the frame. Each area registers its parts
// in its own `register.ts(x)` (loaded by main.tsx), so areas never edit the frame or each other.
// Whatever is not registered shows the frame's placeholder.

import type { ComponentType } from 'react';
import type { DialogKind, DialogRecord, OpenDialog, RequestTab, View, ViewKind } from '../core/records';

export interface DialogProps<K extends DialogKind = DialogKind> {
  dialog: Extract<DialogRecord, { kind: K }> & OpenDialog;
  /** Removes this dialog from the stack. */
  close: () => void;
}

export interface ViewProps<K extends ViewKind = ViewKind> {
  view: Extract<View, { kind: K }>;
}

export interface Registry {
  /** The main area's views by kind. */
  views: { [K in ViewKind]?: ComponentType<ViewProps<K>> };
  /** Dialogs by kind; each renders its own `DialogFrame`. */
  dialogs: { [K in DialogKind]?: ComponentType<DialogProps<K>> };
  /** The strip of open tabs above the main area. */
  tabBar?: ComponentType;
  /** The active tab's editor. */
  requestEditor?: ComponentType<{ tab: RequestTab }>;
  /** The response below the request editor (the editor shows the stream log instead for streams). */
  responseViewer?: ComponentType<{ tab: RequestTab }>;
  /** The sidebar's Git and history tabs. */
  gitPanel?: ComponentType;
  historyPanel?: ComponentType;
  /** Shown below the collection tree (the scenario list). */
  belowTree: ComponentType[];
  /** The network console panel above the status bar. */
  consolePanel?: ComponentType;
  /** Items of the status bar after the Git state (a running collection run, the mock server). */
  statusItems: ComponentType[];
  /** Always mounted over the page (variable completion list and tooltip). */
  overlays: ComponentType[];
  /** Keyboard shortcuts whose work belongs to an area. */
  actions: {
    focusAddress?: () => void;
    gitCommitMessage?: () => void;
    gitPush?: () => void;
    gitPull?: () => void;
  };
}

export const registry: Registry = { views: {}, dialogs: {}, belowTree: [], statusItems: [], overlays: [], actions: {} };

type Additions = Partial<Omit<Registry, 'views' | 'dialogs' | 'actions' | 'belowTree' | 'statusItems' | 'overlays'>> & {
  views?: Registry['views'];
  dialogs?: Registry['dialogs'];
  actions?: Registry['actions'];
  belowTree?: ComponentType[];
  statusItems?: ComponentType[];
  overlays?: ComponentType[];
};

export function register(parts: Additions): void {
  const { views, dialogs, actions, belowTree, statusItems, overlays, ...slots } = parts;
  Object.assign(registry.views, views);
  Object.assign(registry.dialogs, dialogs);
  Object.assign(registry.actions, actions);
  registry.belowTree.push(...(belowTree ?? []));
  registry.statusItems.push(...(statusItems ?? []));
  registry.overlays.push(...(overlays ?? []));
  Object.assign(registry, slots);
}
