// A small table of name and value rows; the last, empty row adds a new one as it is typed in.

import { X } from 'lucide-react';
import type { KV } from '../core/types';
import { t } from '../i18n';
import { Field, IconButton } from '../frame/controls';

export function KeyValueTable({
  rows,
  onChange,
  namePlaceholder,
  valuePlaceholder,
  disabled,
}: {
  rows: readonly KV[];
  onChange: (rows: KV[]) => void;
  namePlaceholder: string;
  valuePlaceholder: string;
  disabled?: boolean;
}) {
  const shown = [...rows, { name: '', value: '' }];
  const change = (index: number, patch: Partial<KV>) => {
    const next = shown.map((row, i) => (i === index ? { ...row, ...patch } : row));
    const last = next.at(-1)!;
    onChange(last.name === '' && last.value === '' ? next.slice(0, -1) : next);
  };
  return (
    <div className="kv-table">
      {shown.map((row, i) => (
        <div key={i} className="kv-row">
          <Field height={28} className="mono" value={row.name} placeholder={namePlaceholder} disabled={disabled} onChange={(e) => change(i, { name: e.target.value })} />
          <Field height={28} className="mono" value={row.value} placeholder={valuePlaceholder} disabled={disabled} onChange={(e) => change(i, { value: e.target.value })} />
          {i < rows.length ? (
            <IconButton title={t('Удалить')} height={28} disabled={disabled} onClick={() => onChange(rows.filter((_, j) => j !== i))}>
              <X size={14} />
            </IconButton>
          ) : (
            <span className="kv-spacer" />
          )}
        </div>
      ))}
    </div>
  );
}
