// The network console's state: open or not, its height, the traced exchanges (the newest 500) and
// how many arrived while it was closed. The frame's status bar and Mod+J read and drive it; the
// console fills it from the program's log and its `net:trace` events.

import { create } from 'zustand';
import { AppApi } from '../core/api';

export const MAX_ENTRIES = 500;
export const DEFAULT_HEIGHT = 260;

export interface TraceHeader {
  name: string;
  value: string;
}

export interface TraceEntry {
  id: number;
  time: string;
  method: string;
  url: string;
  status: number;
  proto: string;
  ms: number;
  error?: string;
  reqHeaders?: TraceHeader[] | null;
  resHeaders?: TraceHeader[] | null;
  reqSize: number;
  resSize: number;
}

export interface NetConsoleState {
  open: boolean;
  height: number;
  entries: TraceEntry[];
  unseen: number;
  /** Sets or flips `open`; either way nothing counts as unseen any more. */
  toggle(open?: boolean): void;
  setHeight(height: number): void;
  /** One exchange as it happened; an id already listed is ignored. */
  add(entry: TraceEntry): void;
  /** The program's log, merged with what arrived meanwhile. */
  load(entries: readonly TraceEntry[]): void;
  /** Empties the list here and in the program (whose failure is ignored). */
  clear(): void;
}

export function createNetConsoleStore(netLogClear: () => Promise<unknown>) {
  return create<NetConsoleState>()((set) => ({
    open: false,
    height: DEFAULT_HEIGHT,
    entries: [],
    unseen: 0,
    toggle: (open) => set((s) => ({ open: open ?? !s.open, unseen: 0 })),
    setHeight: (height) => set({ height }),
    add: (entry) =>
      set((s) => {
        if (s.entries.some((e) => e.id === entry.id)) return {};
        return { entries: [...s.entries, entry].slice(-MAX_ENTRIES), unseen: s.open ? 0 : s.unseen + 1 };
      }),
    load: (entries) =>
      set((s) => {
        const known = new Set(s.entries.map((e) => e.id));
        const merged = [...entries.filter((e) => !known.has(e.id)), ...s.entries].sort((a, b) => a.id - b.id);
        return { entries: merged.slice(-MAX_ENTRIES) };
      }),
    clear: () => {
      set({ entries: [], unseen: 0 });
      netLogClear().catch(() => {});
    },
  }));
}

export const NetConsoleStore = createNetConsoleStore(() => AppApi.netLogClear());

let started = false;

/** Reads the program's log and follows its events, once for the page's life. */
export function followNetLog(api: Pick<typeof AppApi, 'netLog' | 'on'> = AppApi, store = NetConsoleStore): void {
  if (started) return;
  started = true;
  api.on('net:trace', (entry: TraceEntry) => {
    if (entry && typeof entry.id === 'number') store.getState().add(entry);
  });
  api.netLog<TraceEntry>().then(
    (list) => store.getState().load(list ?? []),
    () => {},
  );
}
