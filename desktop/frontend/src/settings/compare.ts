// The comparison of saved environments: one row a variable name, one cell an environment.

import type { Environment } from '../core/types';

export type Cell = { kind: 'missing' } | { kind: 'empty' } | { kind: 'secret' } | { kind: 'value'; text: string };

export interface CompareRow {
  name: string;
  cells: Cell[];
  /** Some environment lacks it or leaves it empty. */
  gaps: boolean;
  /** No gaps and one open value everywhere. */
  same: boolean;
}

export const MAX_CELL = 80;

function cellText(value: string): string {
  return value.length > MAX_CELL ? `${value.slice(0, MAX_CELL - 1)}…` : value;
}

export function isGap(cell: Cell): boolean {
  return cell.kind === 'missing' || cell.kind === 'empty';
}

export function compareRows(envs: readonly Environment[]): CompareRow[] {
  const names = new Set<string>();
  for (const env of envs) for (const v of env.variables ?? []) if (v.name) names.add(v.name);
  return [...names]
    .sort((a, b) => a.localeCompare(b))
    .map((name) => {
      const found = envs.map((env) => (env.variables ?? []).find((v) => v.name === name));
      const cells: Cell[] = found.map((v) => {
        if (!v) return { kind: 'missing' };
        if (v.secret) return { kind: 'secret' };
        if (v.value === '') return { kind: 'empty' };
        return { kind: 'value', text: cellText(v.value) };
      });
      const gaps = cells.some(isGap);
      const same = !gaps && found.every((v) => !v!.secret && v!.value === found[0]!.value);
      return { name, cells, gaps, same };
    });
}
