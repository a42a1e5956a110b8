// The one context menu of the page: opened at a pointer position with items and separators.

import type { ReactNode } from 'react';
import { create } from 'zustand';

export interface MenuItem {
  label: string;
  icon?: ReactNode;
  shortcut?: string;
  danger?: boolean;
  disabled?: boolean;
  title?: string;
  onClick: () => void;
}

export type MenuEntry = MenuItem | 'separator';

export interface MenuState {
  menu: { x: number; y: number; items: MenuEntry[] } | null;
}

export const MenuStore = create<MenuState>(() => ({ menu: null }));

export function openContextMenu(at: { clientX: number; clientY: number }, items: MenuEntry[]): void {
  MenuStore.setState({ menu: { x: at.clientX, y: at.clientY, items } });
}

export function closeContextMenu(): void {
  MenuStore.setState({ menu: null });
}
