import { expect, test } from 'vitest';
import { createRunSlot } from '../runner/slot';
import { createRunStore } from '../runner/store';
import { appOver, collection, fakeApi, texts } from '../runner/testkit';
import type { RunItem, RunSummary } from '../runner/types';
import { defaultForm, optionsOf } from '../runner/run';
import { createScenarioRunStore } from './store';

const item = (step: number, extra: Partial<RunItem> = {}): RunItem => ({ iteration: 0, step, relPath: 'a.yaml', name: 'a', method: 'GET', url: '/a', status: 200, durationMs: 2, ...extra });
const summary = (items: RunItem[], extra: Partial<RunSummary> = {}): RunSummary => ({ items, durationMs: 9, stopped: false, iterations: 1, ...extra });

function setup() {
  const fake = fakeApi();
  const app = appOver(fake.asApi);
  const slot = createRunSlot();
  return { fake, app, slot, runs: createRunStore(fake.asApi, app, slot), scenarios: createScenarioRunStore(fake.asApi, app, slot) };
}

test('one run at a time: a scenario is refused during a collection run, and the reverse', async () => {
  const { fake, runs, scenarios } = setup();
  const run = runs.getState().start('', optionsOf(defaultForm('')));
  expect(await scenarios.getState().start('s.scenario.yaml', '', false)).toBe(false);
  expect(fake.api.runScenario).not.toHaveBeenCalled();
  fake.answer('runCollection', summary([]));
  await run;

  const scenario = scenarios.getState().start('s.scenario.yaml', 'dev.yaml', true);
  expect(fake.api.runScenario).toHaveBeenCalledWith('s.scenario.yaml', 'dev.yaml', true);
  expect(await runs.getState().start('', optionsOf(defaultForm('')))).toBe(false);
  expect(await scenarios.getState().start('other.scenario.yaml', '', false)).toBe(false);
  fake.answer('runScenario', summary([]));
  await scenario;
  expect(fake.api.runCollection).toHaveBeenCalledTimes(1);
  expect(fake.api.info).toHaveBeenCalledTimes(1);
});

test('live step items are replaced by the final list; the toast comes only away from the scenario', async () => {
  const { fake, app, scenarios } = setup();
  app.getState().setView({ kind: 'scenario', rel: 'other.scenario.yaml' });
  const run = scenarios.getState().start('s.scenario.yaml', '', false);
  fake.emit('scenario:item', item(1));
  fake.emit('run:item', item(7));
  expect(scenarios.getState().items.map((x) => x.step)).toEqual([1]);
  fake.answer('runScenario', summary([item(1), item(3, { error: 'timeout' })], { stopped: true }));
  await run;
  expect(scenarios.getState()).toMatchObject({ running: false, rel: 's.scenario.yaml', summary: { stopped: true } });
  expect(scenarios.getState().items.map((x) => x.step)).toEqual([1, 3]);
  expect(texts(app)).toEqual(['error: Сценарий завершён: ошибок 1']);

  app.getState().setView({ kind: 'scenario', rel: 's.scenario.yaml' });
  const again = scenarios.getState().start('s.scenario.yaml', '', false);
  fake.answer('runScenario', summary([item(1)]));
  await again;
  expect(texts(app)).toHaveLength(1);

  app.getState().setView(null);
  const away = scenarios.getState().start('s.scenario.yaml', '', false);
  fake.answer('runScenario', summary([item(1)]));
  await away;
  expect(texts(app).at(-1)).toBe('info: Сценарий прошёл');
});

test('a failed run is an error toast; a collection change forgets the run but not the list counter', async () => {
  const { fake, app, slot, scenarios } = setup();
  scenarios.getState().bump();
  const refused = scenarios.getState().start('gone.scenario.yaml', '', false);
  fake.refuse('runScenario', 'сценарий не найден');
  await refused;
  expect(texts(app)).toEqual(['error: сценарий не найден']);

  const run = scenarios.getState().start('s.scenario.yaml', '', false);
  app.getState().setInfo(collection('/other'));
  expect(scenarios.getState()).toMatchObject({ rel: null, running: false, items: [], summary: null, rev: 1 });
  expect(slot.getState().holder).toBe(null);
  fake.answer('runScenario', summary([item(1)]));
  await run;
  expect(scenarios.getState().summary).toBe(null);
});
