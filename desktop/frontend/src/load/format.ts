// The load form's ranges and the statistics' number formats.

import { t } from '../i18n';
import type { Request } from '../core/types';
import type { LoadOptions } from './types';

type NumberField = 'workers' | 'count' | 'durationSec' | 'rampSec' | 'rate';

export const RANGES: Record<NumberField, { min: number; max: number; integer: boolean }> = {
  workers: { min: 1, max: 500, integer: true },
  count: { min: 1, max: 1_000_000, integer: true },
  durationSec: { min: 1, max: 3600, integer: true },
  rampSec: { min: 0, max: 3600, integer: true },
  rate: { min: 0, max: 1_000_000, integer: false },
};

export function defaultOptions(env: string): LoadOptions {
  return { env, workers: 10, mode: 'count', count: 1000, durationSec: 30, rampSec: 0, rate: 0, scripts: false };
}

/** What a typed text becomes: clamped into the field's range, the lower bound when not a number. */
export function clampField(field: NumberField, text: string): number {
  const { min, max, integer } = RANGES[field];
  const value = text.trim() === '' ? NaN : Number(text);
  if (!Number.isFinite(value)) return min;
  const whole = integer ? Math.trunc(value) : value;
  return Math.min(max, Math.max(min, whole));
}

/** The argument of LoadRun: the open tab's draft when there is one, else the saved file. */
export function loadRequest(rel: string, draft: Request | null, opts: LoadOptions) {
  return {
    rel,
    request: draft,
    envFile: opts.env,
    workers: opts.workers,
    count: opts.mode === 'count' ? opts.count : 0,
    durationSec: opts.mode === 'duration' ? opts.durationSec : 0,
    rampSec: opts.rampSec,
    rate: opts.rate,
    scripts: opts.scripts,
  };
}

export function formatLatency(ms: number): string {
  if (ms >= 1000) return `${(ms / 1000).toFixed(2)} ${t('с')}`;
  if (ms >= 10) return `${Math.round(ms)} ${t('мс')}`;
  if (ms >= 1) return `${ms.toFixed(1)} ${t('мс')}`;
  return `${ms.toFixed(2)} ${t('мс')}`;
}

/** A part of a whole in percent: one decimal above 0 and below 10, else a whole number. */
export function formatShare(part: number, total: number): string {
  const share = total > 0 ? (part * 100) / total : 0;
  return `${share > 0 && share < 10 ? share.toFixed(1) : Math.round(share)} %`;
}
