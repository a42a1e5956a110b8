// The variables table's rules: which typed rows stay, and the current values set by scripts.

import type { Variable } from '../core/types';

/** Rows past the first `existing` ones stay only when they have a name or a value. */
export function tidyRows(rows: readonly Variable[], existing: number): Variable[] {
  return rows.filter((v, i) => i < existing || v.name !== '' || v.value !== '');
}

export const MAX_CURRENT = 40;

/** Current values without a variable of that name, as "name = value" (long values cut). */
export function onlyInCurrent(current: Record<string, string> | undefined, variables: readonly Variable[]): string[] {
  const names = new Set(variables.map((v) => v.name));
  return Object.entries(current ?? {})
    .filter(([name]) => !names.has(name))
    .map(([name, value]) => `${name} = ${value.length > MAX_CURRENT ? `${value.slice(0, MAX_CURRENT)}…` : value}`);
}
