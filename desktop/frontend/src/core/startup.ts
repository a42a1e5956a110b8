// The page's start: wait for the shell's binding, then take the language and the theme from the
// settings before anything is shown.

import { normalizeLanguage, setLanguage } from '../i18n';
import type { Api } from './api';
import { binding } from './bridge';
import { applyTheme, themeMode } from './theme';

export const BINDING_CHECKS = 40;
export const BINDING_CHECK_MS = 25;

/** Up to one second for the shell's method object; goes on either way. */
export async function waitForBinding(): Promise<void> {
  for (let i = 0; i < BINDING_CHECKS && !binding(); i++) {
    await new Promise((resolve) => setTimeout(resolve, BINDING_CHECK_MS));
  }
}

function browserLanguage(): string {
  return typeof navigator === 'undefined' ? '' : navigator.language;
}

export async function applySettings(api: Api): Promise<void> {
  try {
    const config = await api.getConfig();
    let language = config.language;
    if (!language) {
      try {
        language = await api.systemLanguage();
      } catch {
        language = browserLanguage();
      }
    }
    setLanguage(normalizeLanguage(language));
    applyTheme(themeMode(config.theme));
  } catch {
    applyTheme('');
    setLanguage(normalizeLanguage(browserLanguage()));
  }
}
