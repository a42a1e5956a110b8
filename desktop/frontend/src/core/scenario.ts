// The form a scenario takes on its way to SaveScenario: blank rows dropped, defaults left out.

interface Row {
  name?: string;
  value?: string;
  [key: string]: unknown;
}

interface Check {
  path?: string;
  op?: string;
  value?: string;
}

interface Step {
  request?: string;
  name?: string;
  disabled?: boolean;
  delay?: number;
  set?: Row[];
  extract?: { name?: string; from?: string; path?: string }[];
  expect?: { status?: number; maxMs?: number; body?: Check[] };
}

interface Scenario {
  relPath?: string;
  name?: string;
  docs?: string;
  continueOnFail?: boolean;
  steps?: Step[];
}

const blank = (text: string | undefined) => !text || text.trim() === '';

function normalizeStep(step: Step): Step {
  const out: Step = { request: step.request ?? '' };
  if (!blank(step.name)) out.name = step.name!.trim();
  if (step.disabled) out.disabled = true;
  if (step.delay) out.delay = step.delay;
  const set = (step.set ?? []).filter((row) => !blank(row.name));
  if (set.length) out.set = set;
  const extract = (step.extract ?? [])
    .filter((row) => !blank(row.name))
    .map((row) => {
      const from = row.from ?? '';
      const item: { name?: string; from?: string; path?: string } = { name: row.name };
      if (from !== '' && from !== 'body') item.from = from;
      item.path = from === 'status' ? '' : (row.path ?? '');
      return item;
    });
  if (extract.length) out.extract = extract;
  const checks = (step.expect?.body ?? [])
    .filter((check) => !blank(check.path))
    .map((check) => {
      const op = check.op ?? '';
      const item: Check = { path: check.path!.trim() };
      if (op !== '' && op !== 'exists') item.op = op;
      item.value = op === '' || op === 'exists' || op === 'missing' ? '' : (check.value ?? '');
      return item;
    });
  const status = step.expect?.status ?? 0;
  const maxMs = step.expect?.maxMs ?? 0;
  if (status || maxMs || checks.length) out.expect = { status, maxMs, body: checks };
  return out;
}

export function normalizeScenario(input: unknown): unknown {
  if (!input || typeof input !== 'object') return input;
  const scenario = input as Scenario;
  return {
    relPath: scenario.relPath ?? '',
    name: (scenario.name ?? '').trim(),
    docs: scenario.docs ?? '',
    continueOnFail: scenario.continueOnFail ?? false,
    steps: (scenario.steps ?? []).map(normalizeStep),
  };
}
