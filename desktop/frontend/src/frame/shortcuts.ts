// The window's keyboard shortcuts: the table the help dialog shows, and which action a key
// press asks for, as a pure function of the press and of what the window shows.

import { parentOf } from '../core/paths';
import { k } from '../i18n';

export interface ShortcutGroup {
  group: string;
  items: { action: string; keys: string }[];
}

/** Groups and actions are catalogue keys; `Mod` is the platform's command key. */
export const shortcuts: readonly ShortcutGroup[] = [
  {
    group: k('Запросы'),
    items: [
      { action: k('Отправить / подключиться'), keys: 'Mod+Enter' },
      { action: k('Сохранить'), keys: 'Mod+S' },
      { action: k('Сохранить все'), keys: 'Mod+Shift+S' },
      { action: k('Новый запрос'), keys: 'Mod+N' },
      { action: k('Переименовать'), keys: 'F2' },
      { action: k('Перейти к адресу'), keys: 'Mod+L' },
    ],
  },
  {
    group: k('Вкладки'),
    items: [
      { action: k('Закрыть вкладку'), keys: 'Mod+W' },
      { action: k('Закрыть все вкладки'), keys: 'Mod+Shift+W' },
      { action: k('Следующая / предыдущая'), keys: 'Ctrl+Tab' },
      { action: k('Вкладка 1–8, последняя'), keys: 'Mod+1…9' },
    ],
  },
  {
    group: k('Приложение'),
    items: [
      { action: k('Найти запрос'), keys: 'Mod+P' },
      { action: k('Окружения'), keys: 'Mod+E' },
      { action: k('Консоль'), keys: 'Mod+J' },
      { action: k('Настройки'), keys: 'Mod+,' },
      { action: k('Сочетания клавиш'), keys: 'F1' },
    ],
  },
  {
    group: 'Git',
    items: [
      { action: k('Коммит (перейти к сообщению)'), keys: 'Mod+K' },
      { action: k('Отправить (push)'), keys: 'Mod+Shift+K' },
      { action: k('Получить (pull)'), keys: 'Mod+T' },
      { action: k('Закоммитить из поля сообщения'), keys: 'Mod+Enter' },
      { action: k('Закоммитить и отправить'), keys: 'Mod+Shift+Enter' },
    ],
  },
  {
    group: k('Редактор кода'),
    items: [
      { action: k('Поиск'), keys: 'Mod+F' },
      { action: k('Отменить / повторить'), keys: 'Mod+Z' },
      { action: k('Закомментировать строку'), keys: 'Mod+/' },
    ],
  },
];

/**
 * Letters, "," and "/" by their place on the keyboard, so any layout works; Tab by its place too,
 * because WebKitGTK names Shift+Tab "Unidentified"; others by value.
 */
export function keyName(code: string, key: string): string {
  if (/^Key[A-Z]$/.test(code)) return code.slice(3).toLowerCase();
  if (code === 'Tab') return 'tab';
  if (code === 'Comma') return ',';
  if (code === 'Slash') return '/';
  return key.toLowerCase();
}

export interface KeyPress {
  code: string;
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  repeat: boolean;
  /** The press came from inside a code editor. */
  inEditor: boolean;
}

export interface FrameState {
  dialogOpen: boolean;
  shortcutsOpen: boolean;
  collectionOpen: boolean;
  viewShown: boolean;
  activeTab: string | null;
  tabCount: number;
}

export type ShortcutAction =
  | { kind: 'shortcuts' }
  | { kind: 'save' }
  | { kind: 'saveAll' }
  | { kind: 'primary' }
  | { kind: 'newRequest'; folder: string }
  | { kind: 'closeView' }
  | { kind: 'closeTab' }
  | { kind: 'closeAllTabs' }
  | { kind: 'cycleTab'; step: 1 | -1 }
  | { kind: 'tab'; index: number }
  | { kind: 'lastTab' }
  | { kind: 'focusAddress' }
  | { kind: 'gitCommitMessage' }
  | { kind: 'gitPush' }
  | { kind: 'gitPull' }
  | { kind: 'findRequest' }
  | { kind: 'toggleConsole' }
  | { kind: 'appSettings' }
  | { kind: 'envs' }
  | { kind: 'rename' }
  | { kind: 'none' };

/**
 * What a key press asks for: null when the window leaves it alone, `none` when it is a shortcut
 * that does nothing now (the press is still taken from the page).
 */
export function shortcutFor(press: KeyPress, state: FrameState): ShortcutAction | null {
  const name = keyName(press.code, press.key);
  const mod = press.ctrlKey || press.metaKey;
  const { inEditor, shiftKey: shift } = press;

  if (name === 'f1' || (mod && name === '/' && !inEditor)) return state.shortcutsOpen ? { kind: 'none' } : { kind: 'shortcuts' };
  if (state.dialogOpen || !state.collectionOpen) return null;

  if (name === 'tab' && press.ctrlKey) return { kind: 'cycleTab', step: shift ? -1 : 1 };
  if (mod) {
    switch (name) {
      case 's':
        return { kind: shift ? 'saveAll' : 'save' };
      case 'enter':
        return state.viewShown ? null : { kind: 'primary' };
      case 'n':
        return shift ? null : { kind: 'newRequest', folder: parentOf(state.activeTab ?? '') };
      case 'w':
        return { kind: state.viewShown ? 'closeView' : shift ? 'closeAllTabs' : 'closeTab' };
      case 'pagedown':
        return { kind: 'cycleTab', step: 1 };
      case 'pageup':
        return { kind: 'cycleTab', step: -1 };
      case 'l':
        return { kind: 'focusAddress' };
      case 'k':
        if (press.altKey || (inEditor && shift) || press.repeat) return null;
        return { kind: shift ? 'gitPush' : 'gitCommitMessage' };
      case 't':
        return shift || press.repeat ? null : { kind: 'gitPull' };
      case 'p':
        return { kind: 'findRequest' };
      case 'j':
        return { kind: 'toggleConsole' };
      case ',':
        return { kind: 'appSettings' };
      case 'e':
        return inEditor ? null : { kind: 'envs' };
    }
    if (/^[1-9]$/.test(name) && !inEditor && !shift) {
      const n = Number(name);
      if (n === 9) return { kind: 'lastTab' };
      return n <= state.tabCount ? { kind: 'tab', index: n - 1 } : { kind: 'none' };
    }
    return null;
  }
  if (name === 'f2' && state.activeTab !== null && !inEditor) return { kind: 'rename' };
  if (name === 'escape' && state.viewShown && !inEditor) return { kind: 'closeView' };
  return null;
}
