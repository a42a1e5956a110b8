// The geometry of the load test's two charts: points merged to what the width can show, the
// vertical scale's top and the time axis.

import type { SeriesPoint } from './types';

export const CHART_HEIGHT = 120;
export const MARGIN = { left: 44, right: 8, top: 8, bottom: 18 };
export const DEFAULT_WIDTH = 400;

export function plotWidth(width: number): number {
  return Math.max(10, width - MARGIN.left - MARGIN.right);
}

export const PLOT_HEIGHT = CHART_HEIGHT - MARGIN.top - MARGIN.bottom;

/**
 * Consecutive points merged into buckets when there are more than the width shows: throughput
 * and errors are averaged, p95 takes the bucket's maximum so that no peak disappears.
 */
export function bucketPoints(points: readonly SeriesPoint[], plot: number): SeriesPoint[] {
  const limit = Math.max(10, Math.floor(plot / 3));
  if (points.length <= limit) return [...points];
  const size = Math.ceil(points.length / limit);
  const out: SeriesPoint[] = [];
  for (let i = 0; i < points.length; i += size) {
    const bucket = points.slice(i, i + size);
    const sum = (pick: (p: SeriesPoint) => number) => bucket.reduce((total, p) => total + pick(p), 0);
    out.push({
      t: bucket[0].t,
      rps: sum((p) => p.rps) / bucket.length,
      errors: sum((p) => p.errors) / bucket.length,
      p95: Math.max(...bucket.map((p) => p.p95)),
    });
  }
  return out;
}

const STEPS = [1, 2, 2.5, 5, 10];

/** The smallest of 1, 2, 2.5, 5 and 10 times a power of ten that is not below the largest value. */
export function scaleTop(values: readonly number[]): number {
  const largest = Math.max(0, ...values);
  if (largest <= 0) return 1;
  let power = 10 ** Math.floor(Math.log10(largest));
  // Guard against log10 landing a hair beside an exact power.
  if (power > largest) power /= 10;
  if (power * 10 <= largest) power *= 10;
  for (const step of STEPS) {
    const top = step * power;
    if (top >= largest * (1 - 1e-12)) return top;
  }
  return 10 * power;
}

/** Seconds the time axis spans: up to the last point's second plus one, at least 1. */
export function timeSpan(points: readonly SeriesPoint[]): number {
  const last = points.at(-1);
  return Math.max(1, last ? last.t + 1 : 1);
}

export function xOf(t: number, span: number, plot: number): number {
  return MARGIN.left + ((t + 0.5) / span) * plot;
}

export function yOf(value: number, top: number): number {
  return MARGIN.top + PLOT_HEIGHT * (1 - Math.min(value, top) / top);
}

export function errorBarWidth(span: number, plot: number): number {
  return Math.max(1, (0.6 * plot) / span);
}

/** The index of the point nearest in time to the pointer's x position. */
export function nearestPoint(points: readonly SeriesPoint[], x: number, span: number, plot: number): number {
  if (points.length === 0) return -1;
  const t = ((x - MARGIN.left) / plot) * span - 0.5;
  let best = 0;
  for (let i = 1; i < points.length; i++) {
    if (Math.abs(points[i].t - t) < Math.abs(points[best].t - t)) best = i;
  }
  return best;
}

/** Labels of the scale: trailing zeros dropped. */
export function scaleLabel(value: number): string {
  return Number.isInteger(value) ? String(value) : String(Number(value.toPrecision(3)));
}
