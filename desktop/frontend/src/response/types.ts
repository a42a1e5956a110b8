// The execution record as the response viewer reads it: the response's fields plus the script's
// and the contract check's results.

import type { Execution } from '../core/types';

export interface NameValue {
  name: string;
  value: string;
}

export interface ResponseCookie {
  name: string;
  value: string;
  domain?: string;
  path?: string;
  expires?: string;
  maxAge?: number;
  httpOnly?: boolean;
  secure?: boolean;
}

export interface TestResult {
  name: string;
  passed: boolean;
  error?: string;
  skip?: boolean;
}

export interface LogLine {
  level: string;
  text: string;
}

export interface ScriptResult {
  tests?: TestResult[] | null;
  logs?: LogLine[] | null;
  errors?: string[] | null;
}

export interface ContractProblem {
  path: string;
  message: string;
  warning?: boolean;
}

export interface ContractResult {
  operation?: string;
  problems?: ContractProblem[] | null;
  specError?: string;
}

export interface Timings {
  dns?: number;
  connect?: number;
  tls?: number;
  ttfb?: number;
  total?: number;
}

export interface ResponseRecord extends Execution {
  proto?: string;
  headers?: NameValue[];
  sentHeaders?: NameValue[] | null;
  contentType?: string;
  truncated?: boolean;
  timings?: Timings & Record<string, number>;
  cookies?: ResponseCookie[] | null;
  errorDetail?: string;
  script?: ScriptResult | null;
  contract?: ContractResult | null;
}
