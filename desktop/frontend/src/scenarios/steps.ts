// The scenario editor's steps: the requests a step may run, adding, moving and copying steps,
// and which result belongs to which step.

import { isUnder } from '../core/paths';
import type { TreeNode } from '../core/types';
import { t, tp } from '../i18n';
import type { RunItem } from '../runner/types';
import type { Scenario, Step } from './types';

export interface Offered {
  relPath: string;
  name: string;
  /** Folder names and the request's name, joined by " / ". */
  label: string;
  type?: string;
  method?: string;
}

const streaming = new Set(['websocket', 'sse']);

/** Every request of the tree in tree order, except unreadable and streaming ones. */
export function offeredRequests(root: TreeNode): Offered[] {
  const out: Offered[] = [];
  const walk = (node: TreeNode, folders: string[]) => {
    for (const child of node.children ?? []) {
      if (child.kind === 'folder') walk(child, [...folders, child.name]);
      else if (!child.invalid && !streaming.has(child.type ?? '')) {
        out.push({ relPath: child.relPath, name: child.name, label: [...folders, child.name].join(' / '), type: child.type, method: child.method });
      }
    }
  };
  walk(root, []);
  return out;
}

/** A path dragged from the tree: that request, or every offered request inside that folder. */
export function droppedRequests(offered: readonly Offered[], path: string): Offered[] {
  return offered.filter((r) => isUnder(r.relPath, path));
}

export const requestStep = (request: string): Step => ({ request, expect: { status: 0, maxMs: 0, body: [] } });
export const pauseStep = (): Step => ({ request: '', delay: 1000 });

export interface Edited {
  steps: Step[];
  expanded: number | null;
}

/** Swaps a step with its neighbour; the expanded step follows the move. */
export function moveStep(steps: readonly Step[], index: number, by: -1 | 1, expanded: number | null): Edited {
  const other = index + by;
  if (other < 0 || other >= steps.length) return { steps: [...steps], expanded };
  const next = [...steps];
  [next[index], next[other]] = [next[other], next[index]];
  const follow = expanded === index ? other : expanded === other ? index : expanded;
  return { steps: next, expanded: follow };
}

export function removeStep(steps: readonly Step[], index: number, expanded: number | null): Edited {
  const next = steps.filter((_, i) => i !== index);
  if (expanded === null || expanded < index) return { steps: next, expanded };
  return { steps: next, expanded: expanded === index ? null : expanded - 1 };
}

/** A deep copy right after the step. */
export function duplicateStep(steps: readonly Step[], index: number, expanded: number | null): Edited {
  const next = [...steps];
  next.splice(index + 1, 0, structuredClone(steps[index]));
  return { steps: next, expanded: expanded !== null && expanded > index ? expanded + 1 : expanded };
}

/**
 * Results by step position (an item's `step` counts from 1, pauses and disabled steps included);
 * pause steps and disabled steps never take a result.
 */
export function resultsByStep(steps: readonly Step[], items: readonly RunItem[]): (RunItem | undefined)[] {
  const out: (RunItem | undefined)[] = steps.map(() => undefined);
  for (const item of items) {
    const index = (item.step ?? 0) - 1;
    const step = steps[index];
    if (step && step.request && !step.disabled) out[index] = item;
  }
  return out;
}

export const runsRequest = (step: Step) => !!step.request && !step.disabled;

/** The step being executed: the first enabled request step without a result yet; -1 when none. */
export function runningStep(steps: readonly Step[], results: readonly (RunItem | undefined)[]): number {
  return steps.findIndex((step, i) => runsRequest(step) && !results[i]);
}

export function requestSteps(scenario: Pick<Scenario, 'steps'>): number {
  return (scenario.steps ?? []).filter((s) => !!s.request).length;
}

/** The one-line summary under a step. */
export function stepSummary(step: Step): string {
  const parts: string[] = [];
  if (step.request && step.delay) parts.push(t('пауза {ms} мс', { ms: step.delay }));
  const set = (step.set ?? []).filter((r) => r.name.trim() !== '');
  if (set.length) parts.push(t('задать: {names}', { names: set.map((r) => r.name).join(', ') }));
  const extract = (step.extract ?? []).filter((r) => r.name.trim() !== '');
  if (extract.length) parts.push(`→ ${extract.map((r) => r.name).join(', ')}`);
  if (step.expect?.status) parts.push(t('статус {n}', { n: step.expect.status }));
  if (step.expect?.maxMs) parts.push(t('≤ {n} мс', { n: step.expect.maxMs }));
  const checks = (step.expect?.body ?? []).filter((c) => c.path.trim() !== '').length;
  if (checks) parts.push(tp(checks, '{n} проверка|{n} проверки|{n} проверок'));
  return parts.join(' · ');
}

/** Extracted values are shown up to 120 characters. */
export function shortValue(value: string): string {
  const chars = Array.from(value);
  return chars.length > 120 ? `${chars.slice(0, 119).join('')}…` : value;
}
