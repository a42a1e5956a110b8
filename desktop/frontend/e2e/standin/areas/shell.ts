// The shell's own methods: close guard, theme, language, interface state, program information.

import type { UIState } from '../../../src/core/types';
import type { Handler, StandIn } from '../index';

export default function shell(s: StandIn): Record<string, Handler> {
  const { state } = s;
  const emptyState = (): UIState => ({ openTabs: [], active: '', collapsed: [], sidebarWidth: 0, sidebarTab: '' });
  return {
    SetDirtyCount: (count: number) => {
      state.dirty = Math.max(0, count);
    },
    Quit: () => {
      state.quits++;
    },
    SecretsBackend: () => 'file',
    SetTheme: (theme: string) => {
      state.config.theme = theme === 'light' || theme === 'dark' ? theme : '';
    },
    SetLanguage: (language: string) => {
      const value = language.trim();
      if (value && !['ru', 'en', 'ky'].includes(value)) throw `неподдерживаемый язык "${value}"`;
      state.config.language = value;
    },
    SystemLanguage: () => s.options.systemLanguage ?? 'ru',
    GetUIState: () => ({ ...emptyState(), ...(state.open ? state.uiState[state.open.path] : undefined) }),
    SaveUIState: (ui: UIState) => {
      state.uiState[s.ws().path] = ui;
    },
    OpenPath: () => undefined,
    RenderMarkdown: (text: string) => `<p>${text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')}</p>`,
    GetAppInfo: () => ({ version: '0.12.0', os: 'linux', arch: 'amd64' }),
    CheckForUpdates: () => ({ available: false, current: '0.12.0', version: '0.12.0', notes: '', canInstall: false }),
    InstallUpdate: () => undefined,
  };
}
