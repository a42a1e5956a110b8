// Rows of name and value (parameters, headers, form and multipart fields, gRPC metadata, example
// headers), with one empty row at the end for adding.

import clsx from 'clsx';
import { FolderOpen, X } from 'lucide-react';
import { useId, useRef, type KeyboardEvent } from 'react';
import { AppApi } from '../core/api';
import { AppStore } from '../core/store';
import type { KV } from '../core/types';
import { Field, IconButton, Select } from '../frame/controls';
import { useFileDropZone } from '../frame/fileDrop';
import { t } from '../i18n';
import { headerNames, mediaTypes, offersMediaTypes } from './requestEdits';

export interface KeyValueTableProps {
  rows: KV[];
  onChange: (rows: KV[]) => void;
  namePlaceholder?: string;
  valuePlaceholder?: string;
  /** Multipart: each row may be a file field; dropped files become rows. */
  files?: boolean;
  /** Header names and media types offered while typing. */
  headerHints?: boolean;
  className?: string;
}

export function KeyValueTable({ rows, onChange, namePlaceholder, valuePlaceholder, files, headerHints, className }: KeyValueTableProps) {
  const id = useId();
  const table = useRef<HTMLTableElement | null>(null);
  const current = useRef(rows);
  current.current = rows;
  const drop = useFileDropZone<HTMLDivElement>('path', (detail) => {
    if (!files || !('paths' in detail)) return;
    void (async () => {
      try {
        const added: KV[] = [];
        for (const path of detail.paths) added.push({ name: 'file', value: await AppApi.relPath(path), type: 'file' });
        onChange([...current.current, ...added]);
      } catch (err) {
        AppStore.getState().fail(err);
      }
    })();
  });

  const all = [...rows, { name: '', value: '' } as KV];
  const change = (index: number, row: KV) => {
    const next = [...rows];
    if (index === rows.length) {
      if (row.name === '' && row.value === '') return;
      next.push(row);
    } else next[index] = row;
    onChange(next);
  };
  const remove = (index: number) => onChange(rows.filter((_, i) => i !== index));
  const pick = async (index: number) => {
    try {
      const path = await AppApi.pickBodyFile();
      if (path) change(index, { ...all[index], value: path, type: 'file' });
    } catch (err) {
      AppStore.getState().fail(err);
    }
  };
  const onKey = (e: KeyboardEvent<HTMLInputElement>, index: number, column: string) => {
    if (e.key !== 'Enter' || e.ctrlKey || e.metaKey || e.nativeEvent.isComposing) return;
    e.preventDefault();
    const next = table.current?.querySelector<HTMLInputElement>(`[data-row="${index + 1}"][data-col="${column}"]`);
    next?.focus();
  };

  return (
    <div ref={files ? drop : undefined} className={clsx('kv', className)}>
      <table ref={table} className="kv-table">
        <tbody>
          {all.map((row, i) => {
            const empty = i === rows.length;
            const isFile = files && row.type === 'file';
            return (
              <tr key={i} className={clsx(row.disabled && 'kv-off', empty && 'kv-new')}>
                <td className="kv-check">
                  {!empty && (
                    <input
                      type="checkbox"
                      checked={!row.disabled}
                      aria-label={row.name}
                      onChange={(e) => change(i, { ...row, disabled: !e.target.checked || undefined })}
                    />
                  )}
                </td>
                <td className="kv-name">
                  <Field
                    height={28}
                    className="mono"
                    data-row={i}
                    data-col="name"
                    value={row.name}
                    placeholder={empty ? (namePlaceholder ?? t('ключ')) : undefined}
                    list={headerHints ? `${id}-names` : undefined}
                    onChange={(e) => change(i, { ...row, name: e.target.value })}
                    onKeyDown={(e) => onKey(e, i, 'name')}
                  />
                </td>
                {files && (
                  <td className="kv-type">
                    <Select
                      height={28}
                      value={isFile ? 'file' : 'text'}
                      aria-label={t('Тип поля')}
                      onChange={(e) => change(i, { ...row, value: '', type: e.target.value === 'file' ? 'file' : undefined })}
                    >
                      <option value="text">{t('Текст')}</option>
                      <option value="file">{t('Файл')}</option>
                    </Select>
                  </td>
                )}
                <td className="kv-value">
                  <div className="kv-value-cell">
                    <Field
                      height={28}
                      className="mono"
                      data-row={i}
                      data-col="value"
                      value={row.value}
                      placeholder={isFile ? t('путь к файлу (относительно коллекции)') : empty ? (valuePlaceholder ?? t('значение')) : undefined}
                      list={headerHints && offersMediaTypes(row.name) ? `${id}-media` : undefined}
                      onChange={(e) => change(i, { ...row, value: e.target.value })}
                      onKeyDown={(e) => onKey(e, i, 'value')}
                    />
                    {isFile && (
                      <IconButton title={t('Выбрать файл')} height={28} onClick={() => void pick(i)}>
                        <FolderOpen size={14} />
                      </IconButton>
                    )}
                  </div>
                </td>
                <td className="kv-remove">
                  {!empty && (
                    <IconButton title={t('Удалить')} height={24} onClick={() => remove(i)}>
                      <X size={13} />
                    </IconButton>
                  )}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      {headerHints && (
        <>
          <datalist id={`${id}-names`}>
            {headerNames.map((n) => (
              <option key={n} value={n} />
            ))}
          </datalist>
          <datalist id={`${id}-media`}>
            {mediaTypes.map((n) => (
              <option key={n} value={n} />
            ))}
          </datalist>
        </>
      )}
    </div>
  );
}
