// The network console's open flag, height and count of exchanges that arrived while it was
// closed. The frame's status bar and Mod+J read and drive it; the console itself (its entries and
// their subscription) builds on this store.

import { create } from 'zustand';

export interface NetConsoleState {
  open: boolean;
  height: number;
  unseen: number;
  /** Sets or flips `open`; either way nothing counts as unseen any more. */
  toggle(open?: boolean): void;
  setHeight(height: number): void;
}

export const NetConsoleStore = create<NetConsoleState>()((set) => ({
  open: false,
  height: 260,
  unseen: 0,
  toggle: (open) => set((s) => ({ open: open ?? !s.open, unseen: 0 })),
  setHeight: (height) => set({ height }),
}));
