// What a run's results add up to. The failed-item rule is shared by collection runs and scenarios.

import type { RunItem, TestResult } from './types';

/** A test counts against the item when it neither passed nor was skipped. */
export function testFailed(test: TestResult): boolean {
  return !test.passed && !test.skip;
}

export function itemFailed(item: RunItem): boolean {
  return !!item.error || (item.errors?.length ?? 0) > 0 || (item.tests ?? []).some(testFailed);
}

export interface TestCounts {
  passed: number;
  failed: number;
}

export function countTests(items: readonly RunItem[]): TestCounts {
  let passed = 0;
  let failed = 0;
  for (const item of items) {
    for (const test of item.tests ?? []) {
      if (test.passed) passed++;
      else if (!test.skip) failed++;
    }
  }
  return { passed, failed };
}

export function countFailed(items: readonly RunItem[]): number {
  return items.filter(itemFailed).length;
}
