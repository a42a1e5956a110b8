// The records of collection and scenario runs and of the mock server, as the application object
// sends them.

import type { LogLine, TestResult } from '../response/types';

// A run item's tests and console lines are the same records a single send gives.
export type { LogLine, TestResult };

export interface RunItem {
  iteration: number;
  /** Scenario runs: the step's position from 1, pauses and disabled steps counted. */
  step?: number;
  relPath: string;
  name: string;
  method: string;
  url: string;
  status: number;
  durationMs: number;
  size?: number;
  error?: string;
  tests?: TestResult[] | null;
  errors?: string[] | null;
  logs?: LogLine[] | null;
  /** Scenario runs: the values the step extracted. */
  vars?: Record<string, string> | null;
}

export interface RunSummary {
  items: RunItem[] | null;
  requests?: number;
  failed?: number;
  testsPassed?: number;
  testsFailed?: number;
  durationMs: number;
  stopped: boolean;
  iterations: number;
  warnings?: string[] | null;
}

export interface Route {
  method: string;
  path: string;
  relPath: string;
  name: string;
  type?: string;
  examples?: { name: string; status: number }[] | null;
}

export interface MockState {
  running: boolean;
  url: string;
  routes: Route[] | null;
}

export interface Hit {
  time: string;
  method: string;
  path: string;
  status: number;
  relPath?: string;
  example?: string;
}
