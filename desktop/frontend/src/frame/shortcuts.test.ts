import { expect, test } from 'vitest';
import { keyName, shortcutFor, type FrameState, type KeyPress, type ShortcutAction } from './shortcuts';

const state: FrameState = { dialogOpen: false, shortcutsOpen: false, collectionOpen: true, viewShown: false, activeTab: 'users/get.yaml', tabCount: 3 };

function press(chord: string, extra: Partial<KeyPress> = {}): KeyPress {
  const parts = chord.split('+');
  const key = parts.pop()!;
  const code = /^[a-z]$/i.test(key) ? `Key${key.toUpperCase()}` : key === ',' ? 'Comma' : key === '/' ? 'Slash' : key;
  return {
    code,
    key,
    ctrlKey: parts.includes('Ctrl'),
    metaKey: parts.includes('Meta'),
    shiftKey: parts.includes('Shift'),
    altKey: parts.includes('Alt'),
    repeat: false,
    inEditor: false,
    ...extra,
  };
}

test.each<[string, string, Partial<KeyPress>, Partial<FrameState>, ShortcutAction | null]>([
  ['F1 anywhere', 'F1', {}, { dialogOpen: true, collectionOpen: false }, { kind: 'shortcuts' }],
  ['F1 with the shortcuts already open', 'F1', {}, { dialogOpen: true, shortcutsOpen: true }, { kind: 'none' }],
  ['Mod+/ outside an editor', 'Ctrl+/', {}, {}, { kind: 'shortcuts' }],
  ['Mod+/ inside an editor is the editor’s', 'Ctrl+/', { inEditor: true }, {}, null],
  ['a dialog takes every other key', 'Ctrl+s', {}, { dialogOpen: true }, null],
  ['no collection: nothing', 'Ctrl+s', {}, { collectionOpen: false }, null],
  ['Ctrl+S', 'Ctrl+s', {}, {}, { kind: 'save' }],
  ['Cmd+S', 'Meta+s', {}, {}, { kind: 'save' }],
  ['Ctrl+S on a Russian layout', 'Ctrl+s', { key: 'ы' }, {}, { kind: 'save' }],
  ['Ctrl+Shift+S', 'Ctrl+Shift+S', {}, {}, { kind: 'saveAll' }],
  ['Ctrl+Enter', 'Ctrl+Enter', {}, {}, { kind: 'primary' }],
  ['Ctrl+Enter with a view shown', 'Ctrl+Enter', {}, { viewShown: true }, null],
  ['Ctrl+N: the active tab’s folder', 'Ctrl+n', {}, {}, { kind: 'newRequest', folder: 'users' }],
  ['Ctrl+N with a top-level tab', 'Ctrl+n', {}, { activeTab: 'top.yaml' }, { kind: 'newRequest', folder: '' }],
  ['Ctrl+Shift+N', 'Ctrl+Shift+N', {}, {}, null],
  ['Ctrl+W', 'Ctrl+w', {}, {}, { kind: 'closeTab' }],
  ['Ctrl+Shift+W', 'Ctrl+Shift+W', {}, {}, { kind: 'closeAllTabs' }],
  ['Ctrl+W with a view shown', 'Ctrl+Shift+W', {}, { viewShown: true }, { kind: 'closeView' }],
  ['Ctrl+Tab', 'Ctrl+Tab', {}, {}, { kind: 'cycleTab', step: 1 }],
  ['Ctrl+Shift+Tab', 'Ctrl+Shift+Tab', {}, {}, { kind: 'cycleTab', step: -1 }],
  ['Ctrl+Shift+Tab as WebKitGTK names it', 'Ctrl+Shift+Unidentified', { code: 'Tab' }, {}, { kind: 'cycleTab', step: -1 }],
  ['Ctrl+PageDown', 'Ctrl+PageDown', {}, {}, { kind: 'cycleTab', step: 1 }],
  ['Ctrl+PageUp', 'Ctrl+PageUp', {}, {}, { kind: 'cycleTab', step: -1 }],
  ['Ctrl+2', 'Ctrl+2', { code: 'Digit2' }, {}, { kind: 'tab', index: 1 }],
  ['Ctrl+5 with three tabs', 'Ctrl+5', { code: 'Digit5' }, {}, { kind: 'none' }],
  ['Ctrl+9: the last tab', 'Ctrl+9', { code: 'Digit9' }, {}, { kind: 'lastTab' }],
  ['Ctrl+1 inside an editor', 'Ctrl+1', { code: 'Digit1', inEditor: true }, {}, null],
  ['Ctrl+L', 'Ctrl+l', {}, {}, { kind: 'focusAddress' }],
  ['Ctrl+K', 'Ctrl+k', {}, {}, { kind: 'gitCommitMessage' }],
  ['Ctrl+Shift+K', 'Ctrl+Shift+K', {}, {}, { kind: 'gitPush' }],
  ['Ctrl+Shift+K inside an editor', 'Ctrl+Shift+K', { inEditor: true }, {}, null],
  ['Ctrl+Alt+K', 'Ctrl+Alt+k', {}, {}, null],
  ['Ctrl+K held down', 'Ctrl+k', { repeat: true }, {}, null],
  ['Ctrl+T', 'Ctrl+t', {}, {}, { kind: 'gitPull' }],
  ['Ctrl+T held down', 'Ctrl+t', { repeat: true }, {}, null],
  ['Ctrl+P', 'Ctrl+p', {}, {}, { kind: 'findRequest' }],
  ['Ctrl+J', 'Ctrl+j', {}, {}, { kind: 'toggleConsole' }],
  ['Ctrl+,', 'Ctrl+,', {}, {}, { kind: 'appSettings' }],
  ['Ctrl+E', 'Ctrl+e', {}, {}, { kind: 'envs' }],
  ['Ctrl+E inside an editor', 'Ctrl+e', { inEditor: true }, {}, null],
  ['F2', 'F2', {}, {}, { kind: 'rename' }],
  ['F2 without a tab', 'F2', {}, { activeTab: null }, null],
  ['Escape with a view shown', 'Escape', {}, { viewShown: true }, { kind: 'closeView' }],
  ['Escape inside an editor', 'Escape', { inEditor: true }, { viewShown: true }, null],
  ['a plain letter', 's', {}, {}, null],
])('%s', (_, chord, extra, frame, expected) => {
  expect(shortcutFor(press(chord, extra), { ...state, ...frame })).toEqual(expected);
});

test.each([
  ['KeyS', 'ы', 's'],
  ['Comma', 'б', ','],
  ['Slash', '.', '/'],
  ['Enter', 'Enter', 'enter'],
  ['F1', 'F1', 'f1'],
  ['Tab', 'Unidentified', 'tab'],
])('keyName(%s, %s) is %s', (code, key, name) => {
  expect(keyName(code, key)).toBe(name);
});
