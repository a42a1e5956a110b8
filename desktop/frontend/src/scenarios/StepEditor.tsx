// The editor of one expanded step: its request, the variables it sets, the values it takes from
// the response and the checks of the response.

import type { ReactNode } from 'react';
import { ExternalLink, Plus, X } from 'lucide-react';
import { useApp } from '../core/store';
import { k, t } from '../i18n';
import { Button, Field, IconButton, Select } from '../frame/controls';
import { wholeAtLeast } from '../runner/run';
import { KeyValueTable } from '../editor/KeyValueTable';
import type { Offered } from './steps';
import type { Check, CheckOp, Expect, Extract, ExtractFrom, Step } from './types';

const OPS: { op: CheckOp; label: string }[] = [
  { op: 'exists', label: k('есть') },
  { op: 'missing', label: k('нет') },
  { op: 'equals', label: k('равно') },
  { op: 'notEquals', label: k('не равно') },
  { op: 'contains', label: k('содержит') },
];

const SOURCES: { from: ExtractFrom; label: string }[] = [
  { from: 'body', label: k('из тела') },
  { from: 'header', label: k('из заголовка') },
  { from: 'status', label: k('код ответа') },
];

/** Numbers of the step editor: whole, not below 0; empty counts as 0 and shows empty. */
const count = (text: string) => wholeAtLeast(text, 0);
const shown = (n: number | undefined) => (n ? n : '');

function Part({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="step-part">
      <div className="step-part-title">{title}</div>
      {children}
    </div>
  );
}

export function PauseEditor({ step, onChange }: { step: Step; onChange: (step: Step) => void }) {
  return (
    <div className="step-editor">
      <label className="tool-field">
        <span className="tool-label">{t('Пауза, мс')}</span>
        <Field type="number" min={0} height={28} value={step.delay ?? 0} onChange={(e) => onChange({ ...step, delay: count(e.target.value) })} />
      </label>
    </div>
  );
}

export function StepEditor({ step, offered, onChange }: { step: Step; offered: readonly Offered[]; onChange: (step: Step) => void }) {
  const openRequest = useApp((s) => s.openRequest);
  const choices = offered.some((r) => r.relPath === step.request) ? offered : [{ relPath: step.request, label: step.request, name: step.request }, ...offered];
  const extract = step.extract ?? [];
  const expect: Expect = step.expect ?? {};
  const checks = expect.body ?? [];
  const setExtract = (rows: Extract[]) => onChange({ ...step, extract: rows });
  const setExpect = (patch: Partial<Expect>) => onChange({ ...step, expect: { status: 0, maxMs: 0, body: [], ...expect, ...patch } });
  const setCheck = (index: number, patch: Partial<Check>) => setExpect({ body: checks.map((c, i) => (i === index ? { ...c, ...patch } : c)) });

  return (
    <div className="step-editor">
      <Part title={t('Запрос')}>
        <div className="step-request-row">
          <Select height={28} value={step.request} className="step-request" onChange={(e) => onChange({ ...step, request: e.target.value })}>
            {choices.map((r) => (
              <option key={r.relPath} value={r.relPath}>
                {r.label}
              </option>
            ))}
          </Select>
          <Button height={28} icon={<ExternalLink size={13} />} onClick={() => void openRequest(step.request)}>
            {t('Открыть запрос')}
          </Button>
        </div>
        <div className="step-request-row">
          <Field
            height={28}
            value={step.name ?? ''}
            placeholder={t('подпись шага (необязательно)')}
           
            onChange={(e) => onChange({ ...step, name: e.target.value })}
          />
          <label className="step-inline">
            <span className="tool-label">{t('пауза перед, мс')}</span>
            <Field type="number" min={0} height={28} placeholder="0" value={shown(step.delay)} onChange={(e) => onChange({ ...step, delay: count(e.target.value) })} />
          </label>
        </div>
      </Part>

      <Part title={t('Задать переменные перед запросом')}>
        <KeyValueTable
          rows={step.set ?? []}
          namePlaceholder={t('step::имя')}
          valuePlaceholder={t('значение, можно {{переменные}}')}
          onChange={(set) => onChange({ ...step, set })}
        />
      </Part>

      <Part title={t('Взять из ответа')}>
        {extract.map((row, i) => {
          const from = row.from || 'body';
          const patch = (p: Partial<Extract>) => setExtract(extract.map((r, j) => (j === i ? { ...r, ...p } : r)));
          return (
            <div key={i} className="step-row">
              <Field height={28} className="mono" value={row.name} placeholder={t('имя переменной')} onChange={(e) => patch({ name: e.target.value.trim() })} />
              <Select height={28} value={from} onChange={(e) => patch({ from: e.target.value as ExtractFrom })}>
                {SOURCES.map((s) => (
                  <option key={s.from} value={s.from}>
                    {t(s.label)}
                  </option>
                ))}
              </Select>
              {from === 'status' ? (
                <span />
              ) : (
                <Field
                  height={28}
                  className="mono"
                  value={row.path ?? ''}
                  placeholder={from === 'header' ? 'X-Request-Id' : '$.token'}
                 
                  onChange={(e) => patch({ path: e.target.value })}
                />
              )}
              <IconButton title={t('Удалить')} height={28} onClick={() => setExtract(extract.filter((_, j) => j !== i))}>
                <X size={14} />
              </IconButton>
            </div>
          );
        })}
        <Button variant="ghost" height={24} icon={<Plus size={13} />} onClick={() => setExtract([...extract, { name: '', from: 'body', path: '' }])}>
          {t('Взять значение')}
        </Button>
      </Part>

      <Part title={t('Проверить ответ')}>
        <div className="step-request-row">
          <label className="step-inline">
            <span className="tool-label">{t('код ответа')}</span>
            <Field type="number" height={28} placeholder="200" value={shown(expect.status)} onChange={(e) => setExpect({ status: count(e.target.value) })} />
          </label>
          <label className="step-inline">
            <span className="tool-label">{t('не дольше, мс')}</span>
            <Field type="number" height={28} placeholder="1000" value={shown(expect.maxMs)} onChange={(e) => setExpect({ maxMs: count(e.target.value) })} />
          </label>
        </div>
        {checks.map((check, i) => {
          const op = check.op || 'exists';
          return (
            <div key={i} className="step-row">
              <Field height={28} className="mono" value={check.path} placeholder="$.id" onChange={(e) => setCheck(i, { path: e.target.value })} />
              <Select height={28} value={op} onChange={(e) => setCheck(i, { op: e.target.value as CheckOp })}>
                {OPS.map((o) => (
                  <option key={o.op} value={o.op}>
                    {t(o.label)}
                  </option>
                ))}
              </Select>
              {op === 'exists' || op === 'missing' ? (
                <span />
              ) : (
                <Field height={28} className="mono" value={check.value ?? ''} placeholder={t('значение')} onChange={(e) => setCheck(i, { value: e.target.value })} />
              )}
              <IconButton title={t('Удалить')} height={28} onClick={() => setExpect({ body: checks.filter((_, j) => j !== i) })}>
                <X size={14} />
              </IconButton>
            </div>
          );
        })}
        <Button variant="ghost" height={24} icon={<Plus size={13} />} onClick={() => setExpect({ body: [...checks, { path: '', op: 'exists', value: '' }] })}>
          {t('Добавить проверку')}
        </Button>
      </Part>
    </div>
  );
}
