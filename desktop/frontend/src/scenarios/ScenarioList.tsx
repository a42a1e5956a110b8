// The "Scenarios" list under the collection tree, with the prompt for a new scenario.

import clsx from 'clsx';
import { ChevronDown, ChevronRight, ListOrdered, Plus } from 'lucide-react';
import { useEffect, useState } from 'react';
import { AppApi as api } from '../core/api';
import { AppStore, useApp } from '../core/store';
import { t } from '../i18n';
import { CountBadge, IconButton } from '../frame/controls';
import { requestSteps } from './steps';
import { ScenarioRunStore, useScenarioRun } from './store';
import type { Scenario } from './types';

export function promptNewScenario(): void {
  AppStore.getState().openDialog({
    kind: 'prompt',
    title: t('Новый сценарий'),
    label: t('Название'),
    value: '',
    hint: t('Например «Оформление заказа»: вход, создание заказа, оплата.'),
    okLabel: t('Создать'),
    ok: (name) => void createScenario(name),
  });
}

async function createScenario(name: string): Promise<void> {
  try {
    const saved = await api.saveScenario<Scenario>({ relPath: '', name: name.trim(), docs: '', continueOnFail: false, steps: [] });
    ScenarioRunStore.getState().bump();
    AppStore.getState().setView({ kind: 'scenario', rel: saved.relPath });
  } catch (err) {
    AppStore.getState().fail(err);
  }
}

export function ScenarioList() {
  const info = useApp((s) => s.info);
  const openRel = useApp((s) => (s.view?.kind === 'scenario' ? s.view.rel : null));
  const setView = useApp((s) => s.setView);
  const rev = useScenarioRun((s) => s.rev);
  const [list, setList] = useState<Scenario[]>([]);
  const [open, setOpen] = useState(true);

  useEffect(() => {
    let live = true;
    api.scenarios<Scenario>().then(
      (all) => live && setList(all ?? []),
      () => live && setList([]),
    );
    return () => {
      live = false;
    };
  }, [info, rev]);

  return (
    <section className={clsx('scenario-list', open && 'open')}>
      <div className="scenario-list-head">
        <button type="button" className="scenario-list-toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
          {open ? <ChevronDown size={13} /> : <ChevronRight size={13} />}
          <span>{t('Сценарии')}</span>
          <CountBadge count={list.length} />
        </button>
        <IconButton title={t('Новый сценарий')} height={24} onClick={promptNewScenario}>
          <Plus size={14} />
        </IconButton>
      </div>
      {open && (
        <div className="scenario-list-body">
          {list.length === 0 ? (
            <div className="scenario-list-empty">{t('Цепочки запросов: токен из ответа входа уходит в следующие запросы, каждый шаг проверяет ответ.')}</div>
          ) : (
            list.map((scenario) => (
              <button
                key={scenario.relPath}
                type="button"
                className={clsx('scenario-row', scenario.relPath === openRel && 'selected')}
                data-path={scenario.relPath}
                title={scenario.relPath}
                onClick={() => setView({ kind: 'scenario', rel: scenario.relPath })}
              >
                <ListOrdered size={14} className="scenario-row-icon" />
                <span className="scenario-row-name">{scenario.name}</span>
                <span className="scenario-row-count">{requestSteps(scenario)}</span>
              </button>
            ))
          )}
        </div>
      )}
    </section>
  );
}
