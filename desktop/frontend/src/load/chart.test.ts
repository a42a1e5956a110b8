import { describe, expect, test } from 'vitest';
import { bucketPoints, errorBarWidth, nearestPoint, plotWidth, scaleTop, timeSpan, xOf } from './chart';
import type { SeriesPoint } from './types';

const point = (t: number, rps = 10, errors = 0, p95 = 50): SeriesPoint => ({ t, rps, errors, p95 });

describe('bucketing', () => {
  test('points that fit stay as they are', () => {
    const points = Array.from({ length: 116 }, (_, i) => point(i));
    // 400 pixels: a plot of 348 shows 116 points.
    expect(bucketPoints(points, plotWidth(400))).toEqual(points);
  });

  test('more points are merged: averages, the first second, and the p95 peak kept', () => {
    const points = Array.from({ length: 25 }, (_, i) => point(i, i, i % 2, i === 13 ? 900 : 40));
    // A narrow chart shows at most 10 points, so buckets of three.
    const merged = bucketPoints(points, 10);
    expect(merged).toHaveLength(9);
    expect(merged[0]).toEqual({ t: 0, rps: 1, errors: 1 / 3, p95: 40 });
    expect(merged[4]).toEqual({ t: 12, rps: 13, errors: 1 / 3, p95: 900 });
    expect(merged[8]).toEqual({ t: 24, rps: 24, errors: 0, p95: 40 });
    expect(Math.max(...merged.map((p) => p.p95))).toBe(900);
  });
});

test.each([
  [[], 1],
  [[0, -3], 1],
  [[0.3], 0.5],
  [[1], 1],
  [[1.2], 2],
  [[2.2], 2.5],
  [[3], 5],
  [[7, 2], 10],
  [[10], 10],
  [[11], 20],
  [[230], 250],
  [[1000], 1000],
  [[1001], 2000],
  [[0.07], 0.1],
])('the scale over %j tops at %d', (values, top) => {
  expect(scaleTop(values)).toBeCloseTo(top, 12);
});

test('time axis: a point sits in the middle of its second; bars and hover follow', () => {
  const points = [point(0), point(1), point(2), point(3)];
  const plot = plotWidth(452);
  expect(plot).toBe(400);
  expect(timeSpan(points)).toBe(4);
  expect(timeSpan([])).toBe(1);
  expect(xOf(0, 4, plot)).toBe(44 + 50);
  expect(xOf(3, 4, plot)).toBe(44 + 350);
  expect(errorBarWidth(4, plot)).toBe(60);
  expect(errorBarWidth(10_000, plot)).toBe(1);
  expect(nearestPoint(points, 44 + 160, 4, plot)).toBe(1);
  expect(nearestPoint(points, 0, 4, plot)).toBe(0);
  expect(nearestPoint(points, 2000, 4, plot)).toBe(3);
  expect(nearestPoint([], 100, 1, plot)).toBe(-1);
});
