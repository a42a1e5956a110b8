// The JSON tree of a body. Rows come from the body's source (a worker for large bodies) and only
// the rows on screen are drawn.

import clsx from 'clsx';
import { Copy } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useApp } from '../core/store';
import { copyText } from '../frame/clipboard';
import { IconButton } from '../frame/controls';
import { t } from '../i18n';
import type { JsonSource } from './source';
import { emptyTreeState, type NodeRow, type TreeRow, type TreeState } from './tree';
import { VirtualRows } from './VirtualRows';

export const TREE_ROW_HEIGHT = 22;
const INDENT = 16;

function countLabel(row: NodeRow): string {
  return row.kind === 'array' ? `[${row.count}]` : `{${row.count}}`;
}

export function JsonTree({ source }: { source: JsonSource }) {
  const toast = useApp((s) => s.toast);
  const fail = useApp((s) => s.fail);
  const [state, setState] = useState<TreeState>(emptyTreeState);
  const [rows, setRows] = useState<TreeRow[] | null | undefined>(undefined);
  // Only the row under the pointer carries its copy buttons.
  const [pointed, setPointed] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    source.rows(state).then((next) => live && setRows(next), fail);
    return () => {
      live = false;
    };
  }, [source, state, fail]);

  if (rows === undefined) return <div className="json-tree" />;
  if (rows === null) return <div className="response-none response-pane">{t('Тело ответа — не корректный JSON, дерево построить нельзя.')}</div>;

  const toggle = (row: NodeRow) => setState((s) => ({ ...s, toggled: { ...s.toggled, [row.path]: !row.open } }));
  const more = (path: string) => setState((s) => ({ ...s, more: { ...s.more, [path]: (s.more[path] ?? 0) + 1 } }));
  const copyPath = (path: string) => copyText(path).then(() => toast(t('Путь скопирован: {path}', { path })), fail);
  const copyValue = (row: NodeRow) =>
    copyText(source.value(row.ref)).then(() => toast(t('Скопировано')), fail);

  return (
    <VirtualRows
      className="json-tree mono"
      count={rows.length}
      rowHeight={TREE_ROW_HEIGHT}
      row={(i) => {
        const row = rows[i];
        const pad = { paddingLeft: 6 + row.depth * INDENT };
        if (row.type === 'more') {
          return (
            <div className="tree-line" style={pad}>
              <button type="button" className="link-button" onClick={() => more(row.path)}>
                {t('Показать ещё ({n} осталось)', { n: row.remaining })}
              </button>
            </div>
          );
        }
        const container = row.kind === 'object' || row.kind === 'array';
        return (
          <div className="tree-line" style={pad} data-path={row.path} onMouseEnter={() => setPointed(row.path)}>
            <span className="tree-toggle">
              {container && row.count > 0 && (
                <button type="button" className={clsx('tree-chevron', row.open && 'open')} aria-expanded={row.open} onClick={() => toggle(row)} />
              )}
            </span>
            {row.key !== undefined && (
              <>
                <span className={typeof row.key === 'number' ? 'tree-index' : 'tree-key'}>{String(row.key)}</span>
                <span className="tree-colon">: </span>
              </>
            )}
            {container ? (
              <button type="button" className="tree-count" onClick={() => row.count > 0 && toggle(row)}>
                {countLabel(row)}
              </button>
            ) : (
              <span className={clsx('tree-value', `json-${row.kind}`)}>{row.text}</span>
            )}
            {pointed === row.path && (
              <span className="json-tree-tools">
                <button type="button" className="tree-path" title={t('Копировать путь')} onClick={() => void copyPath(row.path)}>
                  $.…
                </button>
                <IconButton title={t('Копировать значение')} height={24} onClick={() => void copyValue(row)}>
                  <Copy size={12} />
                </IconButton>
              </span>
            )}
          </div>
        );
      }}
    />
  );
}
