// What a key does in the collection tree, as a pure function of the rows and the focused one.

import type { TreeNode } from '../core/types';
import type { TreeRow } from './rows';

export type TreeKeyAction =
  | { kind: 'focus'; index: number }
  | { kind: 'folder'; path: string; open?: boolean }
  | { kind: 'examples'; path: string; open: boolean }
  | { kind: 'open'; path: string }
  | { kind: 'openExample'; path: string; index: number }
  | { kind: 'rename'; node: TreeNode }
  | { kind: 'delete'; node: TreeNode }
  | { kind: 'deleteExample'; path: string; index: number; name: string }
  | { kind: 'duplicate'; path: string };

export interface TreeKeyState {
  rows: readonly TreeRow[];
  /** The focused row, -1 for none. */
  focused: number;
  collapsed: readonly string[];
  openExamples: readonly string[];
  /** Folders always show their children while searching. */
  searching: boolean;
}

export function treeKey(key: string, mod: boolean, state: TreeKeyState): TreeKeyAction | null {
  const { rows, focused } = state;
  if (rows.length === 0) return null;
  const last = rows.length - 1;
  if (!mod) {
    if (key === 'ArrowDown') return { kind: 'focus', index: focused < 0 ? 0 : Math.min(focused + 1, last) };
    if (key === 'ArrowUp') return { kind: 'focus', index: focused < 0 ? 0 : Math.max(focused - 1, 0) };
    if (key === 'Home') return { kind: 'focus', index: 0 };
    if (key === 'End') return { kind: 'focus', index: last };
  }
  const row = rows[focused];
  if (!row) return null;
  const { node, example } = row;
  const path = node.relPath;
  const next: TreeKeyAction = { kind: 'focus', index: Math.min(focused + 1, last) };
  const toParent = (): TreeKeyAction | null => {
    const index = rows.findIndex((r) => r.node.kind === 'folder' && !r.example && r.node.relPath === row.parent);
    return index >= 0 ? { kind: 'focus', index } : null;
  };

  if (example) {
    switch (key) {
      case 'ArrowLeft': {
        const index = rows.findIndex((r) => !r.example && r.node.relPath === path);
        return index >= 0 ? { kind: 'focus', index } : null;
      }
      case 'Enter':
      case ' ':
      case 'F2':
        return mod ? null : { kind: 'openExample', path, index: example.index };
      case 'Delete':
        return mod ? null : { kind: 'deleteExample', path, index: example.index, name: example.name };
    }
    return null;
  }

  if (mod) return key.toLowerCase() === 'd' && node.kind === 'request' ? { kind: 'duplicate', path } : null;

  if (node.kind === 'folder') {
    const open = state.searching || !state.collapsed.includes(path);
    switch (key) {
      case 'ArrowRight':
        return open ? next : { kind: 'folder', path, open: true };
      case 'ArrowLeft':
        return open && !state.searching ? { kind: 'folder', path, open: false } : toParent();
      case 'Enter':
      case ' ':
        return { kind: 'folder', path };
    }
  } else {
    const shown = state.openExamples.includes(path);
    const hasExamples = (node.examples ?? []).length > 0;
    switch (key) {
      case 'ArrowRight':
        return hasExamples && !shown ? { kind: 'examples', path, open: true } : next;
      case 'ArrowLeft':
        return shown ? { kind: 'examples', path, open: false } : toParent();
      case 'Enter':
      case ' ':
        return { kind: 'open', path };
    }
  }
  if (key === 'F2') return { kind: 'rename', node };
  if (key === 'Delete') return { kind: 'delete', node };
  return null;
}
