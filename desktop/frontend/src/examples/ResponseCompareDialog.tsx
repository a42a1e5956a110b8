// The current response beside an earlier one or a saved example: a summary of body and header
// differences, the structural differences of JSON bodies, and both texts side by side.

import clsx from 'clsx';
import { ArrowRight, Check } from 'lucide-react';
import { useMemo, useState } from 'react';
import type { RequestTab } from '../core/records';
import { useApp } from '../core/store';
import { Checkbox, Select } from '../frame/controls';
import { DialogFrame } from '../frame/dialogs/DialogFrame';
import type { DialogProps } from '../frame/registry';
import { SideBySide } from '../git';
import { t, tp } from '../i18n';
import { formatTime } from '../i18n/format';
import { StatusCode } from '../response';
import type { ResponseRecord } from '../response/types';
import { compareSides, LISTED_DIFFERENCES, shortValue, type Difference, type Side } from './compare';

function responseSide(label: string, response: ResponseRecord): Side {
  return {
    label,
    status: response.status ?? 0,
    headers: response.headers ?? [],
    body: response.body ?? '',
    binary: response.bodyEncoding === 'base64',
  };
}

/** The earlier responses, newest first, then the examples that are not stream sessions. */
export function candidates(tab: RequestTab): Side[] {
  const out: Side[] = [];
  (tab.prevResponses ?? []).forEach((kept, i) => {
    const time = formatTime(kept.at);
    out.push(responseSide(i === 0 ? t('Предыдущий ответ ({time})', { time }) : t('Ответ в {time}', { time }), kept.response as ResponseRecord));
  });
  for (const example of tab.draft.examples ?? []) {
    if (example.events?.length) continue;
    out.push({
      label: t('Пример «{name}»', { name: example.name }),
      status: example.status,
      headers: (example.headers ?? []).filter((h) => !h.disabled),
      body: example.body ?? '',
      binary: example.bodyEncoding === 'base64',
    });
  }
  return out;
}

function DifferenceList({ list }: { list: readonly Difference[] }) {
  const marks = { added: '+', removed: '−', changed: '~' };
  return (
    <div className="compare-differences">
      {list.slice(0, LISTED_DIFFERENCES).map((d, i) => (
        <div key={i} className={clsx('compare-difference', d.kind)}>
          <span className="compare-mark">{marks[d.kind]}</span>
          <span className="compare-path">{d.path}</span>
          <span className="compare-values">
            {d.kind === 'changed' ? `${shortValue(d.before)} → ${shortValue(d.after)}` : shortValue(d.kind === 'added' ? d.after : d.before)}
          </span>
        </div>
      ))}
      {list.length > LISTED_DIFFERENCES && <div className="compare-more">{t('…и ещё {n}', { n: list.length - LISTED_DIFFERENCES })}</div>}
    </div>
  );
}

export function ResponseCompareDialog({ dialog, close }: DialogProps<'respDiff'>) {
  const tab = useApp((s) => s.tabs.find((x) => x.rel === dialog.rel));
  const current = tab?.response as ResponseRecord | undefined;
  const list = useMemo(() => (tab ? candidates(tab) : []), [tab]);
  const [chosen, setChosen] = useState(0);
  const [ignoreOrder, setIgnoreOrder] = useState(true);
  const [ignoreService, setIgnoreService] = useState(true);
  const [pane, setPane] = useState<'body' | 'headers'>('body');
  const index = Math.min(chosen, list.length - 1);
  const before = list[index];
  const after = current ? responseSide(t('Текущий ответ'), current) : undefined;
  const result = useMemo(
    () => (list[index] && current ? compareSides(list[index], responseSide('', current), { ignoreOrder, ignoreService }, t('(двоичные данные)')) : null),
    [list, index, current, ignoreOrder, ignoreService],
  );

  return (
    <DialogFrame title={t('Сравнение ответов')} size="xl" tall onClose={close} className="compare-dialog">
      {!result || !before || !after ? (
        <div className="compare-empty">{t('Сравнивать не с чем: отправьте запрос ещё раз или сохраните пример.')}</div>
      ) : (
        <div className="compare">
          <div className="compare-options">
            <label className="compare-choice">
              <span>{t('С чем сравнить')}</span>
              <Select height={28} value={String(index)} onChange={(e) => setChosen(Number(e.target.value))}>
                {list.map((side, i) => (
                  <option key={i} value={i}>
                    {side.label} · {side.status}
                  </option>
                ))}
              </Select>
            </label>
            <Checkbox checked={ignoreOrder} onChange={setIgnoreOrder} label={t('Без учёта порядка полей')} />
            <Checkbox checked={ignoreService} onChange={setIgnoreService} label={t('Без служебных заголовков')} />
          </div>
          <div className="compare-summary">
            <StatusCode status={before.status} />
            <ArrowRight size={14} className="compare-arrow" />
            <StatusCode status={after.status} />
            <button type="button" className={clsx('compare-pill', result.sameBody ? 'same' : 'differs', pane === 'body' && 'chosen')} onClick={() => setPane('body')}>
              {result.sameBody && <Check size={13} />}
              {result.sameBody
                ? t('Тело совпадает')
                : result.structural
                  ? tp(result.differences.length, 'Тело: {n} отличие|Тело: {n} отличия|Тело: {n} отличий')
                  : t('Тело отличается')}
            </button>
            <button
              type="button"
              className={clsx('compare-pill', result.headerDiffs === 0 ? 'same' : 'differs', pane === 'headers' && 'chosen')}
              onClick={() => setPane('headers')}
            >
              {result.headerDiffs === 0 && <Check size={13} />}
              {result.headerDiffs === 0
                ? t('Заголовки совпадают')
                : tp(result.headerDiffs, 'Заголовки: {n} отличие|Заголовки: {n} отличия|Заголовки: {n} отличий')}
            </button>
          </div>
          {pane === 'body' && result.structural && result.differences.length > 0 && <DifferenceList list={result.differences} />}
          <div className="compare-sides">
            <div className="compare-labels">
              <span>{before.label}</span>
              <span>{after.label}</span>
            </div>
            {pane === 'body' ? (
              <SideBySide className="compare-view" a={result.before} b={result.after} syntax={result.structural ? 'json' : ''} />
            ) : (
              <SideBySide className="compare-view" a={result.headersBefore.join('\n')} b={result.headersAfter.join('\n')} />
            )}
          </div>
        </div>
      )}
    </DialogFrame>
  );
}
