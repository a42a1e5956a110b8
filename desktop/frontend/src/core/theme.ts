// The theme: a mode chosen by the user ("light", "dark", or empty for the system's choice) and the
// theme it resolves to, set on the page as data-theme.

import { create } from 'zustand';

export type ThemeMode = '' | 'light' | 'dark';

export const ThemeStore = create<{ mode: ThemeMode; resolved: 'light' | 'dark' }>(() => ({ mode: '', resolved: 'dark' }));

function systemPrefersLight(): boolean {
  return typeof window !== 'undefined' && !!window.matchMedia?.('(prefers-color-scheme: light)').matches;
}

let watching = false;

export function applyTheme(mode: ThemeMode): void {
  const resolved = mode === 'light' || mode === 'dark' ? mode : systemPrefersLight() ? 'light' : 'dark';
  if (typeof document !== 'undefined') document.documentElement.dataset.theme = resolved;
  ThemeStore.setState({ mode, resolved });
  if (!watching && typeof window !== 'undefined' && window.matchMedia) {
    watching = true;
    window.matchMedia('(prefers-color-scheme: light)').addEventListener('change', () => {
      if (ThemeStore.getState().mode === '') applyTheme('');
    });
  }
}

export function themeMode(value: string | undefined): ThemeMode {
  return value === 'light' || value === 'dark' ? value : '';
}
