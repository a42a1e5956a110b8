// The table of variables of an environment, a folder or the collection. One empty row always
// follows the variables; typing into it adds one. Secrets (environments only) are password fields
// that can be revealed per name; a secret turns open only after a question.

import { useRef, useState } from 'react';
import { Eye, EyeOff, X } from 'lucide-react';
import { AppStore } from '../core/store';
import type { Variable } from '../core/types';
import { t } from '../i18n';
import { Field, IconButton } from '../frame/controls';
import { tidyRows } from './variables';

export interface VariablesTableProps {
  variables: readonly Variable[];
  onChange: (variables: Variable[]) => void;
  /** How many rows the record had when it was loaded or last saved. */
  existing: number;
  /** Offers the "secret" column (environments). */
  secrets?: boolean;
  /** Current values set by scripts, by name. */
  current?: Record<string, string>;
}

const HIDDEN = '••••';

export function VariablesTable({ variables, onChange, existing, secrets, current }: VariablesTableProps) {
  const [revealed, setRevealed] = useState<ReadonlySet<string>>(new Set());
  // The question about an open secret answers later: it edits the rows as they are then.
  const latest = useRef({ variables, onChange });
  latest.current = { variables, onChange };

  const rows: Variable[] = [...variables, { name: '', value: '' }];
  const edit = (index: number, fields: Partial<Variable>) => {
    const { variables: now, onChange: change } = latest.current;
    const next = [...now];
    next[index] = { ...(now[index] ?? { name: '', value: '' }), ...fields };
    change(tidyRows(next, existing));
  };
  const remove = (index: number) => {
    const { variables: now, onChange: change } = latest.current;
    change(now.filter((_, i) => i !== index));
  };
  const setSecret = (index: number, on: boolean) => {
    const v = variables[index];
    if (on || !v?.secret || v.value === '') {
      edit(index, { secret: on || undefined });
      return;
    }
    AppStore.getState().openDialog({
      kind: 'confirm',
      danger: true,
      title: t('Сделать значение открытым?'),
      message: t('Значение «{name}» будет записано в файл окружения и попадёт в Git при следующем коммите.', { name: v.name }),
      okLabel: t('Сделать открытым'),
      ok: () => {
        const at = latest.current.variables.findIndex((x) => x.name === v.name);
        if (at >= 0) edit(at, { secret: undefined });
      },
    });
  };
  const toggleReveal = (name: string) =>
    setRevealed((set) => {
      const next = new Set(set);
      if (next.has(name)) next.delete(name);
      else next.add(name);
      return next;
    });

  return (
    <table className="vars-table">
      <thead>
        <tr>
          <th className="vars-name">{t('Переменная')}</th>
          <th>{t('Значение')}</th>
          {secrets && <th className="vars-secret">{t('Секрет')}</th>}
          <th className="vars-tools" />
        </tr>
      </thead>
      <tbody data-vars>
        {rows.map((v, index) => {
          const last = index === variables.length;
          const hidden = !!v.secret && !revealed.has(v.name);
          const now = v.name ? current?.[v.name] : undefined;
          const shownNow = now === undefined ? undefined : hidden ? HIDDEN : now;
          return (
            <tr key={index} className={last ? 'vars-new' : undefined}>
              <td className="vars-name">
                <Field
                  height={28}
                  className="mono"
                  aria-label={t('Переменная')}
                  placeholder={last ? t('field::имя') : undefined}
                  value={v.name}
                  onChange={(e) => edit(index, { name: e.target.value })}
                />
              </td>
              <td>
                <div className="vars-value">
                  <Field
                    height={28}
                    className="mono"
                    type={hidden ? 'password' : 'text'}
                    aria-label={t('Значение')}
                    placeholder={last ? t('значение') : undefined}
                    value={v.value}
                    onChange={(e) => edit(index, { value: e.target.value })}
                  />
                  {v.secret && (
                    <IconButton title={hidden ? t('Показать') : t('Скрыть')} height={24} className="vars-reveal" onClick={() => toggleReveal(v.name)}>
                      {hidden ? <Eye size={13} /> : <EyeOff size={13} />}
                    </IconButton>
                  )}
                  {shownNow !== undefined && (
                    <span className="vars-current mono" title={`${t('Текущее значение')}: ${shownNow}`}>
                      → {shownNow}
                    </span>
                  )}
                </div>
              </td>
              {secrets && (
                <td className="vars-secret">
                  {!last && <input type="checkbox" aria-label={t('Секрет')} checked={!!v.secret} onChange={(e) => setSecret(index, e.target.checked)} />}
                </td>
              )}
              <td className="vars-tools">
                {!last && (
                  <IconButton title={t('Удалить переменную')} height={24} onClick={() => remove(index)}>
                    <X size={13} />
                  </IconButton>
                )}
              </td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}
