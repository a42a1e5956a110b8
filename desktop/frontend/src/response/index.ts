// What other areas use of the response viewer: the test list and the script console (the runner
// views), the status colours and the body and comparison helpers.

export { ScriptConsole, TestResults, HeadersTable } from './Sections';
export { StatusCode } from './ResponseViewer';
export { statusTone, statusExplanations, type StatusTone } from './status';
export { testCounts, type TestCounts } from './facts';
export type { LogLine, ResponseRecord, TestResult } from './types';
