// A scenario as the editor holds it (the JSON keys of the collection's scenario files).

import type { KV } from '../core/types';

export type ExtractFrom = 'body' | 'header' | 'status';
export type CheckOp = 'exists' | 'missing' | 'equals' | 'notEquals' | 'contains';

export interface Extract {
  name: string;
  from?: ExtractFrom | '';
  path?: string;
}

export interface Check {
  path: string;
  op?: CheckOp | '';
  value?: string;
}

export interface Expect {
  status?: number;
  maxMs?: number;
  body?: Check[];
}

export interface Step {
  /** Empty for a pause step. */
  request: string;
  name?: string;
  disabled?: boolean;
  delay?: number;
  set?: KV[];
  extract?: Extract[];
  expect?: Expect;
}

export interface Scenario {
  relPath: string;
  name: string;
  docs?: string;
  continueOnFail?: boolean;
  steps: Step[];
}
