// The last update information received, from the shell's start-up check (`update:available`) or
// from the program settings' check (the in-page event `corvane:update`).

import { create } from 'zustand';
import type { Api } from '../core/api';
import type { UpdateInfo } from '../core/types';

export const UpdateStore = create<{ info: UpdateInfo | null; hidden: boolean }>(() => ({ info: null, hidden: false }));

export function showUpdate(info: UpdateInfo | null | undefined): void {
  if (info && typeof info === 'object') UpdateStore.setState({ info, hidden: false });
}

export function installUpdateListener(api: Api): () => void {
  const off = api.on('update:available', showUpdate);
  const onPage = (e: Event) => showUpdate((e as CustomEvent<UpdateInfo>).detail);
  window.addEventListener('corvane:update', onPage);
  return () => {
    off();
    window.removeEventListener('corvane:update', onPage);
  };
}
