import { describe, expect, test } from 'vitest';
import type { TreeNode } from '../core/types';
import { dropPosition, dropTarget, findNode, visibleRows, type DropPosition } from './rows';
import { treeKey, type TreeKeyAction } from './treeKeys';

const req = (relPath: string, name: string, method = 'GET', examples: string[] = []): TreeNode => ({
  kind: 'request',
  relPath,
  name,
  method,
  examples: examples.map((e, i) => ({ name: e, status: 200 + i })),
});
const folder = (relPath: string, name: string, children: TreeNode[]): TreeNode => ({ kind: 'folder', relPath, name, children });

// users/ (list, get with examples "ok" and "user missing", create), users/admin/ (target), posts/ (of user), top.yaml
const tree = folder('', 'C', [
  folder('users', 'Users', [
    req('users/list.yaml', 'List users'),
    req('users/get.yaml', 'Get user', 'GET', ['ok', 'user missing']),
    req('users/create.yaml', 'Create user', 'POST'),
    folder('users/admin', 'Admin', [req('users/admin/target.yaml', 'Drop admin', 'DELETE')]),
  ]),
  folder('posts', 'Posts', [req('posts/of.yaml', 'Posts of a user', 'POST')]),
  req('top.yaml', 'Top'),
]);

const keys = (filter = '', collapsed: string[] = [], openExamples: string[] = []) =>
  visibleRows(tree, { filter, collapsed, openExamples }).map((r) => `${'  '.repeat(r.depth)}${r.key}`);

describe('visible rows', () => {
  test('depth first, collapsed folders hide their children, open example lists show', () => {
    expect(keys('', ['posts', 'users/admin'], ['users/get.yaml'])).toEqual([
      'users',
      '  users/list.yaml',
      '  users/get.yaml',
      '    users/get.yaml#0',
      '    users/get.yaml#1',
      '  users/create.yaml',
      '  users/admin',
      'posts',
      'top.yaml',
    ]);
  });

  test.each<[string, string, string[]]>([
    [
      'a method lists its requests and names that hold the text, even in collapsed folders',
      'get',
      ['users', '  users/list.yaml', '  users/get.yaml', 'top.yaml'],
    ],
    ['a matching example is listed under its request though the examples are hidden', 'MISS', ['users', '  users/get.yaml', '    users/get.yaml#1']],
    [
      'a request whose name matches shows all its examples once one of them matches',
      'user',
      ['users', '  users/list.yaml', '  users/get.yaml', '    users/get.yaml#0', '    users/get.yaml#1', '  users/create.yaml', 'posts', '  posts/of.yaml'],
    ],
    ['a folder is listed for a matching descendant', 'drop', ['users', '  users/admin', '    users/admin/target.yaml']],
    ['the query is trimmed and case does not matter', '  POSTS ', ['posts', '  posts/of.yaml']],
    ['nothing matches', 'zzz', []],
  ])('%s', (_, filter, expected) => {
    expect(keys(filter, ['users', 'posts', 'users/admin'])).toEqual(expected);
  });
});

describe('dropping', () => {
  test.each<[TreeNode['kind'], boolean, number, DropPosition]>([
    ['folder', false, 5, 'before'],
    ['folder', false, 12, 'into'],
    ['folder', false, 25, 'into'],
    ['folder', true, 25, 'after'],
    ['folder', true, 19, 'into'],
    ['request', false, 12, 'before'],
    ['request', false, 14, 'after'],
  ])('%s (collapsed %s) at %d of 26 px is %s', (kind, collapsed, y, position) => {
    expect(dropPosition(kind, collapsed, y, 26)).toBe(position);
  });

  const on = (dragged: string, target: string, position: DropPosition) => {
    const node = findNode(tree, target)!;
    const parent = target.includes('/') ? target.slice(0, target.lastIndexOf('/')) : '';
    return dropTarget(tree, dragged, node, parent, position);
  };

  test.each<[string, string, string, DropPosition, { folder: string; before: string } | null]>([
    ['below the last request of a folder: its end', 'top.yaml', 'posts/of.yaml', 'after', { folder: 'posts', before: '' }],
    ['below a request: before its next sibling', 'top.yaml', 'users/list.yaml', 'after', { folder: 'users', before: 'users/get.yaml' }],
    ['the dragged item is not counted as the next sibling', 'users/get.yaml', 'users/list.yaml', 'after', { folder: 'users', before: 'users/create.yaml' }],
    ['above a row: before it', 'users/create.yaml', 'users/list.yaml', 'before', { folder: 'users', before: 'users/list.yaml' }],
    ['into a folder: at its end', 'top.yaml', 'users/admin', 'into', { folder: 'users/admin', before: '' }],
    ['into the folder that holds it: nothing', 'users/list.yaml', 'users', 'into', null],
    ['a folder onto its own child: refused', 'users', 'users/admin', 'into', null],
    ['a folder onto itself: refused', 'users', 'users', 'before', null],
  ])('%s', (_, dragged, target, position, expected) => {
    expect(on(dragged, target, position)).toEqual(expected);
  });
});

describe('tree keys', () => {
  const rows = visibleRows(tree, { filter: '', collapsed: ['posts'], openExamples: ['users/get.yaml'] });
  const at = (key: string) => rows.findIndex((r) => r.key === key);
  const press = (key: string, focused: string | null, mod = false, extra: { collapsed?: string[]; openExamples?: string[] } = {}) =>
    treeKey(key, mod, {
      rows,
      focused: focused === null ? -1 : at(focused),
      collapsed: extra.collapsed ?? ['posts'],
      openExamples: extra.openExamples ?? ['users/get.yaml'],
      searching: false,
    });
  const focus = (key: string): TreeKeyAction => ({ kind: 'focus', index: at(key) });

  test.each<[string, string, string | null, boolean, TreeKeyAction | null]>([
    ['Down from nothing: the first row', 'ArrowDown', null, false, focus('users')],
    ['Down', 'ArrowDown', 'users', false, focus('users/list.yaml')],
    ['Up', 'ArrowUp', 'users/list.yaml', false, focus('users')],
    ['End', 'End', 'users', false, focus('top.yaml')],
    ['Home', 'Home', 'top.yaml', false, focus('users')],
    ['Right on a collapsed folder expands it', 'ArrowRight', 'posts', false, { kind: 'folder', path: 'posts', open: true }],
    ['Right on an open folder goes to the next row', 'ArrowRight', 'users', false, focus('users/list.yaml')],
    ['Left on an open folder collapses it', 'ArrowLeft', 'users/admin', false, { kind: 'folder', path: 'users/admin', open: false }],
    ['Left on a collapsed folder goes to its parent', 'ArrowLeft', 'posts', false, null],
    ['Left on a request goes to its folder', 'ArrowLeft', 'users/list.yaml', false, focus('users')],
    ['Left on a request with shown examples hides them', 'ArrowLeft', 'users/get.yaml', false, { kind: 'examples', path: 'users/get.yaml', open: false }],
    ['Left on an example goes to its request', 'ArrowLeft', 'users/get.yaml#1', false, focus('users/get.yaml')],
    ['Enter on a folder toggles it', 'Enter', 'users', false, { kind: 'folder', path: 'users' }],
    ['Space on a request opens it', ' ', 'users/list.yaml', false, { kind: 'open', path: 'users/list.yaml' }],
    ['Enter on an example opens it', 'Enter', 'users/get.yaml#0', false, { kind: 'openExample', path: 'users/get.yaml', index: 0 }],
    ['F2 on an example opens it', 'F2', 'users/get.yaml#1', false, { kind: 'openExample', path: 'users/get.yaml', index: 1 }],
    ['Delete on an example asks to delete it', 'Delete', 'users/get.yaml#1', false, { kind: 'deleteExample', path: 'users/get.yaml', index: 1, name: 'user missing' }],
    ['Ctrl+D duplicates a request', 'd', 'users/list.yaml', true, { kind: 'duplicate', path: 'users/list.yaml' }],
    ['Ctrl+D does nothing on a folder', 'd', 'users', true, null],
    ['Ctrl+Down is left alone', 'ArrowDown', 'users', true, null],
  ])('%s', (_, key, focused, mod, expected) => {
    expect(press(key, focused, mod)).toEqual(expected);
  });

  test('Right on a request with hidden examples shows them; F2 and Delete act on the node', () => {
    expect(press('ArrowRight', 'users/get.yaml', false, { openExamples: [] })).toEqual({ kind: 'examples', path: 'users/get.yaml', open: true });
    expect(press('F2', 'users/list.yaml')).toMatchObject({ kind: 'rename', node: { relPath: 'users/list.yaml' } });
    expect(press('Delete', 'users')).toMatchObject({ kind: 'delete', node: { relPath: 'users' } });
  });
});
