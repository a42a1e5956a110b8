// The saved environments side by side: which variables are missing or empty where.

import clsx from 'clsx';
import { Lock } from 'lucide-react';
import { useMemo } from 'react';
import type { Environment } from '../core/types';
import { t } from '../i18n';
import { Checkbox, Dot } from '../frame/controls';
import { envColor } from '../frame/envColors';
import { compareRows, type Cell } from './compare';

function CellView({ cell }: { cell: Cell }) {
  switch (cell.kind) {
    case 'missing':
      return <span className="cmp-gap-text">{t('нет')}</span>;
    case 'empty':
      return <span className="cmp-gap-text">{t('пусто')}</span>;
    case 'secret':
      return (
        <span className="cmp-secret">
          •••••• <Lock size={11} />
        </span>
      );
    case 'value':
      return <span className="mono">{cell.text}</span>;
  }
}

export function EnvComparison({ environments, onlyGaps, setOnlyGaps }: { environments: Environment[]; onlyGaps: boolean; setOnlyGaps: (on: boolean) => void }) {
  const rows = useMemo(() => compareRows(environments), [environments]);
  const gaps = rows.filter((r) => r.gaps).length;
  const shown = onlyGaps ? rows.filter((r) => r.gaps) : rows;
  return (
    <div className="cmp">
      <div className="cmp-head">
        <span className={clsx('cmp-summary', gaps > 0 && 'bad')}>
          {gaps > 0 ? t('Не везде заданы: {n} из {total}', { n: gaps, total: rows.length }) : t('Все переменные заданы во всех окружениях')}
        </span>
        <Checkbox checked={onlyGaps} onChange={setOnlyGaps} label={t('Только с пропусками')} />
      </div>
      {shown.length === 0 ? (
        <div className="cmp-empty">{onlyGaps ? t('Пропусков нет.') : t('В окружениях пока нет переменных.')}</div>
      ) : (
        <div className="cmp-scroll">
          <table className="cmp-table">
            <thead>
              <tr>
                <th>{t('Переменная')}</th>
                {environments.map((env) => (
                  <th key={env.fileName}>
                    <span className="cmp-env">
                      <Dot color={envColor(env.color) ?? 'transparent'} />
                      {env.name}
                    </span>
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {shown.map((row) => (
                <tr key={row.name} className={clsx(row.same && 'cmp-same')} data-name={row.name}>
                  <td className="mono cmp-name">{row.name}</td>
                  {row.cells.map((cell, i) => (
                    <td key={i} className={clsx(cell.kind === 'missing' || cell.kind === 'empty' ? 'cmp-gap' : undefined)}>
                      <CellView cell={cell} />
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      <div className="hint">{t('Серым — значения, одинаковые во всех окружениях. Сравниваются сохранённые окружения.')}</div>
    </div>
  );
}
