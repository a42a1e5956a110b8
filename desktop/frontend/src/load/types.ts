// A load test's settings as the form holds them and its statistics as the application object
// reports them.

export interface LoadOptions {
  env: string;
  workers: number;
  mode: 'count' | 'duration';
  count: number;
  durationSec: number;
  rampSec: number;
  rate: number;
  scripts: boolean;
}

export interface SeriesPoint {
  t: number;
  rps: number;
  errors: number;
  p95: number;
}

export interface Latency {
  min: number;
  avg: number;
  p50: number;
  p90: number;
  p95: number;
  p99: number;
  max: number;
}

export interface CountRow {
  code?: number;
  message?: string;
  count: number;
}

export interface Stats {
  done: boolean;
  stopped: boolean;
  elapsedMs: number;
  progress: number;
  workers: number;
  total: number;
  ok: number;
  failed: number;
  rps: number;
  bytes: number;
  latency: Latency;
  statuses: CountRow[] | null;
  errors: CountRow[] | null;
  series: SeriesPoint[] | null;
}
