// The stand-in for the desktop program in a plain browser: it sets up window.main, window.App
// and window.corvane as the program's injected script does, answers the methods from an
// in-memory state, records every call, and pushes events when a test asks.
//
// Each area adds its methods in a module of its own under areas/ (loaded here by name), so the
// areas never edit this file. A test reaches it as `window.__standin`.

import type { Config, GitState, UIState } from '../../src/core/types';
import { bigCollection, demoCollection, DEMO_PATH } from './demo';
import { copy, type Collection } from './model';

export type Handler = (...args: any[]) => unknown;

export interface StandInOptions {
  /** Which collections exist: the demo (default), a big one for the benchmark, or none. */
  collection?: 'demo' | 'big' | 'none';
  bigCount?: number;
  /** What InitialCollection answers (a folder given on the command line). */
  initial?: string;
  recent?: string[];
  language?: string;
  theme?: string;
  systemLanguage?: string;
  /** Milliseconds every call waits before it is answered. */
  latency?: number;
  /**
   * Answers in the frame after the one that made the answer, so that what the stand-in itself
   * computes is not counted with the page's own work (for the benchmarks).
   */
  answerInNextFrame?: boolean;
  /** Milliseconds a Send takes. */
  sendMs?: number;
  /** Folders that exist but hold no collection. */
  dirs?: string[];
  uiState?: Record<string, UIState>;
  /** Methods left out of the binding. */
  missing?: string[];
}

export interface Call {
  method: string;
  args: unknown[];
  /** When it was called (Date.now()) and when its answer was handed over (performance.now()). */
  at: number;
  answered?: number;
}

export interface StandInState {
  collections: Map<string, Collection>;
  dirs: Set<string>;
  open: Collection | null;
  lastEnv: Record<string, string>;
  config: Config;
  uiState: Record<string, UIState>;
  dirty: number;
  quits: number;
  git: GitState;
}

export interface StandIn {
  options: StandInOptions;
  state: StandInState;
  calls: Call[];
  handlers: Record<string, Handler>;
  /** Pushes an event to the page's subscribers. */
  emit(name: string, payload: unknown): void;
  /** A drop as the shell reports it. */
  drop(paths: string[], x?: number, y?: number): void;
  /** Replaces (or adds) one method. */
  override(name: string, handler: Handler): void;
  /** Takes one method out of the binding. */
  remove(name: string): void;
  /** The calls of one method, oldest first. */
  callsOf(method: string): unknown[][];
  /** The open collection or the error every collection method gives without one. */
  ws(): Collection;
}

declare global {
  interface Window {
    __standinOptions?: StandInOptions;
    __standin?: StandIn;
  }
}

const options: StandInOptions = window.__standinOptions ?? {};
const listeners = new Map<string, ((payload: unknown) => void)[]>();
const dropListeners: ((paths: string[], x: number, y: number) => void)[] = [];

const collections = new Map<string, Collection>();
if (options.collection !== 'none') {
  const c = options.collection === 'big' ? bigCollection(options.bigCount ?? 3000) : demoCollection();
  collections.set(c.path, c);
}

const state: StandInState = {
  collections,
  dirs: new Set(options.dirs ?? []),
  open: null,
  lastEnv: {},
  config: {
    recent: options.recent ?? null,
    lastEnv: {},
    timeoutSec: 30,
    followRedirects: true,
    insecureTLS: false,
    skipUpdateCheck: false,
    language: options.language ?? '',
    baseDir: '',
    theme: options.theme ?? '',
    uiState: null,
  },
  uiState: copy(options.uiState ?? {}),
  dirty: 0,
  quits: 0,
  git: {
    available: true,
    version: '2.39.5',
    isRepo: true,
    status: {
      branch: 'main',
      detached: false,
      initial: false,
      upstream: 'origin/main',
      ahead: 1,
      behind: 0,
      changes: [],
      conflicts: [],
      merging: false,
      remote: 'git@example.com:team/api.git',
      remoteName: 'origin',
      remotes: [],
      stashes: 0,
    },
    branches: [{ name: 'main', remote: false, current: true }],
    hasToken: false,
  },
};

const standin: StandIn = {
  options,
  state,
  calls: [],
  handlers: {},
  emit(name, payload) {
    for (const handler of [...(listeners.get(name) ?? [])]) handler(copy(payload));
  },
  drop(paths, x = 0, y = 0) {
    for (const handler of [...dropListeners]) handler([...paths], x, y);
  },
  override(name, handler) {
    standin.handlers[name] = handler;
    bind(name);
  },
  remove(name) {
    delete binding[name];
  },
  callsOf(method) {
    return standin.calls.filter((c) => c.method === method).map((c) => c.args);
  },
  ws() {
    if (!state.open) throw 'коллекция не открыта';
    return state.open;
  },
};

const binding: Record<string, (...args: unknown[]) => Promise<unknown>> = {};

const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function bind(name: string) {
  binding[name] = async (...args: unknown[]) => {
    const call: Call = { method: name, args: copy(args), at: Date.now() };
    standin.calls.push(call);
    await wait(options.latency ?? 0);
    try {
      const result = await standin.handlers[name](...copy(args));
      const answer = result === undefined ? null : copy(result);
      if (options.answerInNextFrame) await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      return answer;
    } catch (err) {
      // The program rejects with the error's text.
      throw typeof err === 'string' ? err : err instanceof Error ? err.message : String(err);
    } finally {
      call.answered = performance.now();
    }
  };
}

const areas = import.meta.glob<{ default: (s: StandIn) => Record<string, Handler> }>('./areas/*.ts', { eager: true });
for (const area of Object.values(areas)) Object.assign(standin.handlers, area.default(standin));
for (const name of Object.keys(standin.handlers)) if (!options.missing?.includes(name)) bind(name);

window.main = binding;
window.App = binding;
window.corvane = {
  on(name, handler) {
    const list = listeners.get(name) ?? [];
    list.push(handler);
    listeners.set(name, list);
    return () => {
      const at = list.indexOf(handler);
      if (at >= 0) list.splice(at, 1);
    };
  },
  onFileDrop(handler) {
    dropListeners.push(handler);
    return () => {
      const at = dropListeners.indexOf(handler);
      if (at >= 0) dropListeners.splice(at, 1);
    };
  },
};
window.__standin = standin;

export { DEMO_PATH };
