// The collection tree as the list of rows it shows, and where a dragged item would land.

import type { TreeNode } from '../core/types';
import { isUnder, parentOf } from '../core/paths';

export interface TreeRow {
  node: TreeNode;
  depth: number;
  /** The folder that holds the node ("" for the top level). */
  parent: string;
  example?: { index: number; name: string; status: number };
  /** The path, or the path, "#" and the example's index. */
  key: string;
}

export interface RowOptions {
  filter: string;
  collapsed: readonly string[];
  openExamples: readonly string[];
}

/** The tree flattened depth first; the root itself is not a row. */
export function visibleRows(root: TreeNode, { filter, collapsed, openExamples }: RowOptions): TreeRow[] {
  const q = filter.trim().toLowerCase();
  const folded = new Set(collapsed);
  const shown = new Set(openExamples);
  const rows: TreeRow[] = [];
  const has = (text: string | undefined) => (text ?? '').toLowerCase().includes(q);
  const exampleMatches = (node: TreeNode) => (node.examples ?? []).some((e) => has(e.name));

  const matchCache = new Map<TreeNode, boolean>();
  const matches = (node: TreeNode): boolean => {
    let m = matchCache.get(node);
    if (m === undefined) {
      m =
        has(node.name) ||
        (!!node.method && node.method.toLowerCase() === q) ||
        exampleMatches(node) ||
        (node.kind === 'folder' && (node.children ?? []).some(matches));
      matchCache.set(node, m);
    }
    return m;
  };

  const walk = (folder: TreeNode, depth: number) => {
    for (const node of folder.children ?? []) {
      if (q !== '' && !matches(node)) continue;
      rows.push({ node, depth, parent: folder.relPath, key: node.relPath });
      if (node.kind === 'folder') {
        if (q !== '' || !folded.has(node.relPath)) walk(node, depth + 1);
        continue;
      }
      const examples = node.examples ?? [];
      const open = shown.has(node.relPath);
      if (!(open || (q !== '' && exampleMatches(node)))) continue;
      const requestMatches = has(node.name);
      examples.forEach((example, index) => {
        if (q === '' || open || has(example.name) || requestMatches) {
          rows.push({
            node,
            depth: depth + 1,
            parent: folder.relPath,
            example: { index, name: example.name, status: example.status },
            key: `${node.relPath}#${index}`,
          });
        }
      });
    }
  };
  walk(root, 0);
  return rows;
}

export type DropPosition = 'before' | 'after' | 'into';

/** By where the pointer is in the row's height. */
export function dropPosition(kind: TreeNode['kind'], collapsed: boolean, offsetY: number, height: number): DropPosition {
  if (kind === 'folder') {
    if (offsetY < height / 4) return 'before';
    if (collapsed && offsetY >= (height * 3) / 4) return 'after';
    return 'into';
  }
  return offsetY < height / 2 ? 'before' : 'after';
}

/** An item cannot be dropped on itself or on anything inside it. */
export function canDropOn(dragged: string, target: string): boolean {
  return !isUnder(target, dragged);
}

export function findNode(root: TreeNode, path: string): TreeNode | undefined {
  if (root.relPath === path) return root;
  for (const child of root.children ?? []) {
    if (child.relPath === path) return child;
    if (child.kind === 'folder' && isUnder(path, child.relPath)) return findNode(child, path);
  }
  return undefined;
}

/**
 * The arguments of MoveItemBefore for a drop: the target folder and the item to stand before
 * (empty: the end). Null when the drop changes nothing.
 */
export function dropTarget(
  root: TreeNode,
  dragged: string,
  target: TreeNode,
  targetParent: string,
  position: DropPosition,
): { folder: string; before: string } | null {
  if (!canDropOn(dragged, target.relPath)) return null;
  if (position === 'into') {
    if (parentOf(dragged) === target.relPath) return null;
    return { folder: target.relPath, before: '' };
  }
  if (position === 'before') return { folder: targetParent, before: target.relPath };
  const siblings = (findNode(root, targetParent)?.children ?? []).filter((n) => n.relPath !== dragged);
  const at = siblings.findIndex((n) => n.relPath === target.relPath);
  return { folder: targetParent, before: siblings[at + 1]?.relPath ?? '' };
}
