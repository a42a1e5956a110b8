// Collection runs, scenarios, load tests and the mock server. The long calls (RunCollection,
// RunScenario, LoadRun) stay pending until a test answers them through window.__runs, while it
// pushes run:item, scenario:item and load:stats; a newer run, CancelRun and LoadCancel end them
// stopped, as the program does.

import type { Request } from '../../../src/core/types';
import type { Handler, StandIn } from '../index';
import * as model from '../model';

type Pending = { resolve: (value: unknown) => void; reject: (reason: unknown) => void };

export interface RunsControl {
  /** Answers the oldest pending call of a method. */
  finish(method: string, answer: unknown): void;
  fail(method: string, error: string): void;
  pending(method: string): number;
}

declare global {
  interface Window {
    __runs?: RunsControl;
  }
}

interface Step {
  request: string;
  [key: string]: unknown;
}

interface Scenario {
  relPath: string;
  name: string;
  docs?: string;
  continueOnFail?: boolean;
  steps: Step[];
}

const stoppedSummary = { items: [], requests: 0, failed: 0, testsPassed: 0, testsFailed: 0, durationMs: 0, stopped: true, iterations: 1, warnings: [] };

export default function runner(s: StandIn): Record<string, Handler> {
  const pending = new Map<string, Pending[]>();
  const scenarios = new Map<string, Map<string, Scenario>>();
  let mockRunning: { port: number; env: string } | null = null;

  // A stopped run answers with the items pushed so far, as the program's does.
  const pushed: Record<string, unknown[]> = { RunCollection: [], RunScenario: [] };
  const emit = s.emit;
  s.emit = (name, payload) => {
    if (name === 'run:item') pushed.RunCollection.push(payload);
    if (name === 'scenario:item') pushed.RunScenario.push(payload);
    emit(name, payload);
  };

  function hold(method: string): Promise<unknown> {
    if (method in pushed) pushed[method] = [];
    return new Promise((resolve, reject) => pending.set(method, [...(pending.get(method) ?? []), { resolve, reject }]));
  }
  function settle(method: string, how: (p: Pending) => void) {
    const next = pending.get(method)?.shift();
    if (next) how(next);
  }
  /** The program keeps one run slot: a new run or scenario stops the one still going. */
  function stopRuns() {
    for (const method of ['RunCollection', 'RunScenario']) {
      while (pending.get(method)?.length) settle(method, (p) => p.resolve(model.copy({ ...stoppedSummary, items: pushed[method] })));
    }
  }
  window.__runs = {
    finish: (method, answer) => settle(method, (p) => p.resolve(model.copy(answer))),
    fail: (method, error) => settle(method, (p) => p.reject(error)),
    pending: (method) => pending.get(method)?.length ?? 0,
  };

  function scenariosOf(): Map<string, Scenario> {
    const c = s.ws();
    let map = scenarios.get(c.path);
    if (!map) {
      map = new Map();
      map.set('scenarios/users-flow.scenario.yaml', {
        relPath: 'scenarios/users-flow.scenario.yaml',
        name: 'Users flow',
        docs: '',
        continueOnFail: false,
        steps: [
          { request: 'users/list-users.yaml', expect: { status: 200, maxMs: 0, body: [] } },
          { request: '', delay: 500 },
          { request: 'users/get-user.yaml', extract: [{ name: 'userName', path: '$.name' }] },
          { request: 'users/create-user.yaml', disabled: true },
        ],
      });
      scenarios.set(c.path, map);
    }
    return map;
  }

  function requestsUnder(folder: string): Request[] {
    const c = s.ws();
    const items = folder === '' ? c.items : model.find(c, folder)?.item.children;
    if (!items) throw `папка "${folder}" не найдена`;
    const out: Request[] = [];
    const walk = (list: model.Item[]) => {
      for (const item of list) {
        if (item.kind === 'folder') walk(item.children);
        else {
          const r = c.requests.get(item.relPath);
          if (r && !['invalid', 'websocket', 'sse'].includes(r.type ?? '')) out.push(r);
        }
      }
    };
    walk(items);
    return out;
  }

  function mockState(env: string) {
    const routes = requestsUnder('')
      .concat([...s.ws().requests.values()].filter((r) => r.type === 'websocket'))
      .filter((r) => (r.examples ?? []).length > 0)
      .map((r) => ({
        method: r.type === 'websocket' ? 'GET' : (r.method ?? 'GET'),
        path: (r.url ?? '').replace(/^\{\{[^}]+\}\}/, '').replace(/\?.*$/, '') || '/',
        relPath: r.relPath,
        name: r.name,
        ...(r.type === 'websocket' ? { type: 'websocket' } : {}),
        examples: model.copy(r.examples),
      }));
    return { running: !!mockRunning, url: mockRunning ? `http://127.0.0.1:${mockRunning.port}` : '', routes, env };
  }

  return {
    RunList: (folder: string) => requestsUnder(folder).map((r) => r.relPath),
    PickDataFile: () => '/home/user/data/users.csv',
    RunCollection: () => {
      s.ws();
      stopRuns();
      return hold('RunCollection');
    },
    RunScenario: (rel: string) => {
      if (!scenariosOf().has(rel)) throw `сценарий "${rel}" не найден`;
      stopRuns();
      return hold('RunScenario');
    },
    CancelRun: () => stopRuns(),
    LoadRun: () => {
      s.ws();
      return hold('LoadRun');
    },
    LoadCancel: () => settle('LoadRun', (p) => p.resolve({ done: true, stopped: true })),

    MockStart: (port: number, env: string) => {
      s.ws();
      mockRunning = { port, env };
      const { env: _, ...state } = mockState(env);
      return state;
    },
    MockStop: () => {
      mockRunning = null;
    },
    MockState: (env: string) => {
      const { env: _, ...state } = mockState(env);
      return state;
    },

    Scenarios: () => [...scenariosOf().values()].sort((a, b) => a.name.toLowerCase().localeCompare(b.name.toLowerCase())),
    GetScenario: (rel: string) => {
      const found = scenariosOf().get(rel);
      if (!found) throw `сценарий "${rel}" не найден`;
      return found;
    },
    SaveScenario: (scenario: Scenario) => {
      const map = scenariosOf();
      let rel = scenario.relPath;
      if (!rel) {
        const base = `scenarios/${model.slug(scenario.name)}`;
        rel = `${base}.scenario.yaml`;
        for (let n = 2; map.has(rel); n++) rel = `${base}-${n}.scenario.yaml`;
      }
      const stored = { ...model.copy(scenario), relPath: rel, steps: scenario.steps ?? [] };
      map.set(rel, stored);
      return stored;
    },
    DeleteScenario: (rel: string) => {
      if (!scenariosOf().delete(rel)) throw `сценарий "${rel}" не найден`;
    },
  };
}
