// The runner form as the store and the application object take it.

import type { RunSummary } from './types';

/** The options of a run, kept in the store once it starts. */
export interface RunOptions {
  env: string;
  iterations: number;
  delay: number;
  dataFile: string;
  bail: boolean;
  persist: boolean;
}

/** The form as typed: the numbers are texts until a run starts. */
export interface RunForm {
  env: string;
  iterations: string;
  delay: string;
  dataFile: string;
  bail: boolean;
  persist: boolean;
}

export function defaultForm(env: string): RunForm {
  return { env, iterations: '1', delay: '0', dataFile: '', bail: false, persist: false };
}

export function formOf(opts: RunOptions): RunForm {
  return { ...opts, iterations: String(opts.iterations), delay: String(opts.delay) };
}

/** A whole number not below `min`; empty or unreadable text counts as `min`. */
export function wholeAtLeast(text: string, min: number): number {
  const value = Math.trunc(Number(text.trim() === '' ? NaN : text));
  return Number.isFinite(value) ? Math.max(min, value) : min;
}

export function optionsOf(form: RunForm): RunOptions {
  return { ...form, iterations: wholeAtLeast(form.iterations, 1), delay: wholeAtLeast(form.delay, 0) };
}

/** The argument of RunCollection: with a data file its rows decide the iterations. */
export function runRequest(folder: string, opts: RunOptions) {
  return {
    folder,
    envFile: opts.env,
    iterations: opts.dataFile ? 0 : opts.iterations,
    dataFile: opts.dataFile,
    delayMs: opts.delay,
    bail: opts.bail,
    persist: opts.persist,
  };
}

/** How many items a run is expected to give; with a data file the rows are not known here. */
export function expectedItems(requests: number, opts: RunOptions): number {
  return opts.dataFile ? requests : requests * opts.iterations;
}

/** The share of the expected items received, from 0 to 1. */
export function progressShare(received: number, expected: number): number {
  return expected > 0 ? Math.min(1, received / expected) : 0;
}

/** Item rows carry their iteration number when more than one iteration ran or rows came from a file. */
export function showsIteration(summary: RunSummary | null, opts: RunOptions): boolean {
  return !!opts.dataFile || (summary?.iterations ?? opts.iterations) > 1;
}
