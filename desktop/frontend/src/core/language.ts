// The interface language switch: stored by the program at once, shown at once.

import { normalizeLanguage, setLanguage } from '../i18n';
import type { Api } from './api';

/** `value` is "ru", "en", "ky", or empty to follow the system. */
export async function chooseLanguage(api: Api, value: string): Promise<void> {
  await api.setLanguage(value);
  let lang = value;
  if (!lang) {
    try {
      lang = await api.systemLanguage();
    } catch {
      lang = navigator.language;
    }
  }
  setLanguage(normalizeLanguage(lang));
}
