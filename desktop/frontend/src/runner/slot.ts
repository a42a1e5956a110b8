// The application object keeps one run slot for collection runs and scenarios: starting either
// cancels the other. The interface therefore lets one of them go at a time.

import { create } from 'zustand';

export type RunKind = 'collection' | 'scenario';

export interface RunSlotState {
  holder: RunKind | null;
  /** Takes the slot; false when a run of any kind holds it. */
  take(kind: RunKind): boolean;
  release(kind: RunKind): void;
}

export function createRunSlot() {
  return create<RunSlotState>()((set, get) => ({
    holder: null,
    take(kind) {
      if (get().holder !== null) return false;
      set({ holder: kind });
      return true;
    },
    release(kind) {
      if (get().holder === kind) set({ holder: null });
    },
  }));
}

export type RunSlotApi = ReturnType<typeof createRunSlot>;

export const RunSlot = createRunSlot();
