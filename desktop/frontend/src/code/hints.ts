// VariableHints: the known variables computed from AppStore each time they are asked for, and
// the tooltip's content as a page element (code editors and plain fields show the same one).

import { AppStore } from '../core/store';
import { displayValue, filterVariables, knownVariables, tipFor, type KnownVariable, type TipContent } from './variables';

export const VariableHints = {
  list(): KnownVariable[] {
    const s = AppStore.getState();
    return knownVariables(s.info, s.active);
  },
  filter: filterVariables,
  display: displayValue,
};

/** The active environment's name, or undefined when none is chosen. */
export function activeEnvName(): string | undefined {
  const info = AppStore.getState().info;
  if (!info || !info.activeEnv) return undefined;
  return (info.environments ?? []).find((e) => e.fileName === info.activeEnv)?.name ?? info.activeEnv;
}

export function tipOf(name: string): TipContent {
  return tipFor(name, VariableHints.list(), activeEnvName());
}

function part(cls: string, text: string): HTMLElement {
  const el = document.createElement('div');
  el.className = cls;
  el.textContent = text;
  return el;
}

/** The tooltip's element; every text goes in as text, never as markup. */
export function tipElement(content: TipContent): HTMLElement {
  const root = document.createElement('div');
  root.className = 'var-tip';
  root.appendChild(part('var-tip-name', `{{${content.name}}}`));
  if (content.missing) {
    root.appendChild(part('var-tip-missing', content.text));
  } else {
    const value = part('var-tip-value', content.value);
    if (content.empty) value.classList.add('empty');
    root.appendChild(value);
    root.appendChild(part('var-tip-source', content.source));
  }
  return root;
}
