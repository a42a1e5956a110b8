// The response viewer's figures as pure functions: timing bars, the contract badge and the test
// counts.

import { k } from '../i18n';
import type { ContractResult, TestResult, Timings } from './types';

export interface TimingBar {
  label: string;
  ms: number;
  /** Percent of the total. */
  start: number;
  width: number;
}

const MIN_WIDTH = 0.8;

/** Five phases, each starting where the ones before it end; a phase above 0 shows at least 0.8 %. */
export function timingBars(timings: Timings | undefined): { bars: TimingBar[]; total: number; reused: boolean } {
  const dns = timings?.dns ?? 0;
  const connect = timings?.connect ?? 0;
  const tls = timings?.tls ?? 0;
  const ttfb = timings?.ttfb ?? 0;
  const total = timings?.total ?? 0;
  const phases: [string, number][] = [
    [k('DNS-запрос'), dns],
    [k('TCP-соединение'), connect],
    [k('TLS-рукопожатие'), tls],
    [k('Ожидание ответа'), Math.max(0, ttfb - dns - connect - tls)],
    [k('Загрузка тела'), Math.max(0, total - ttfb)],
  ];
  const percent = (ms: number) => (total > 0 ? (ms / total) * 100 : 0);
  let before = 0;
  const bars = phases.map(([label, ms]) => {
    const bar = { label, ms, start: percent(before), width: ms > 0 ? Math.max(MIN_WIDTH, percent(ms)) : 0 };
    before += ms;
    return bar;
  });
  return { bars, total, reused: dns === 0 && connect === 0 && tls === 0 };
}

/** The contract badge's state: a failed description, no matching operation, failing problems, or fine. */
export type ContractState = { kind: 'specError' } | { kind: 'unlisted' } | { kind: 'failing'; count: number } | { kind: 'ok' };

export function contractState(contract: ContractResult): ContractState {
  if (contract.specError) return { kind: 'specError' };
  if (!contract.operation) return { kind: 'unlisted' };
  const count = (contract.problems ?? []).filter((p) => !p.warning).length;
  return count > 0 ? { kind: 'failing', count } : { kind: 'ok' };
}

export interface TestCounts {
  passed: number;
  failed: number;
  total: number;
}

/** Skipped tests are neither passed nor failed. */
export function testCounts(tests: readonly TestResult[]): TestCounts {
  let passed = 0;
  let failed = 0;
  for (const test of tests) {
    if (test.skip) continue;
    if (test.passed) passed++;
    else failed++;
  }
  return { passed, failed, total: tests.length };
}
