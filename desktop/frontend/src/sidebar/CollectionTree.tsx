import clsx from 'clsx';
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent, type MouseEvent, type ReactNode } from 'react';
import { ChevronRight, FilePlus2, FileText, Folder, FolderOpen, FolderPlus, Search, TriangleAlert, X } from 'lucide-react';
import { AppApi as api } from '../core/api';
import { parentOf } from '../core/paths';
import { isDirty } from '../core/request';
import { useApp, AppStore } from '../core/store';
import type { TreeNode } from '../core/types';
import { t, tp } from '../i18n';
import { shortcutLabel } from '../i18n/format';
import { IconButton } from '../frame/controls';
import { FILTER_ID } from '../frame/keyboard';
import { openContextMenu, type MenuEntry } from '../frame/menu';
import { RequestBadge } from '../frame/RequestBadge';
import {
  addExample,
  confirmDelete,
  confirmDeleteExample,
  copyAsCurl,
  duplicateExample,
  duplicateRequest,
  moveItem,
  openImport,
  promptNewFolder,
  promptRename,
} from './operations';
import { canDropOn, dropPosition, dropTarget, visibleRows, type DropPosition, type TreeRow } from './rows';
import { treeKey } from './treeKeys';

export const ROW_HEIGHT = 26;
const OVERSCAN = 8;

const store = () => AppStore.getState();

function Highlight({ text, query }: { text: string; query: string }) {
  if (!query) return <>{text}</>;
  const at = text.toLowerCase().indexOf(query);
  if (at < 0) return <>{text}</>;
  return (
    <>
      {text.slice(0, at)}
      <mark>{text.slice(at, at + query.length)}</mark>
      {text.slice(at + query.length)}
    </>
  );
}

function loadTestAllowed(node: TreeNode): boolean {
  return !node.type || node.type === 'http' || node.type === 'graphql';
}

function requestMenu(node: TreeNode): MenuEntry[] {
  const path = node.relPath;
  const folder = parentOf(path);
  return [
    { label: t('Открыть'), onClick: () => void store().openRequest(path) },
    { label: t('Дублировать'), shortcut: 'Mod+D', onClick: () => void duplicateRequest(path) },
    { label: t('Копировать как cURL'), onClick: () => void copyAsCurl(path) },
    { label: t('Добавить пример ответа'), onClick: () => void addExample(path) },
    {
      label: t('Сгенерировать код'),
      onClick: () => void store().openRequest(path).then((ok) => ok && store().openDialog({ kind: 'codegen', rel: path })),
    },
    {
      label: t('Нагрузочный тест'),
      disabled: !loadTestAllowed(node),
      title: loadTestAllowed(node) ? undefined : t('Только для HTTP и GraphQL запросов'),
      onClick: () => void store().openRequest(path).then((ok) => ok && store().setView({ kind: 'load', rel: path })),
    },
    'separator',
    ...createItems(folder),
    ...commonItems(node),
  ];
}

function createItems(folder: string): MenuEntry[] {
  return [
    { label: t('Новый запрос'), onClick: () => store().openDialog({ kind: 'newRequest', folder }) },
    { label: t('Новая папка'), onClick: () => promptNewFolder(folder) },
  ];
}

function commonItems(node: TreeNode): MenuEntry[] {
  const items: MenuEntry[] = ['separator', { label: t('Показать в папке'), onClick: () => api.openPath(node.relPath).catch(store().fail) }];
  if (node.relPath !== '') {
    items.push(
      { label: t('Переименовать'), shortcut: 'F2', onClick: () => promptRename(node.relPath, node.name) },
      { label: t('Удалить'), shortcut: 'Del', danger: true, onClick: () => confirmDelete(node) },
    );
  }
  return items;
}

function folderMenu(node: TreeNode): MenuEntry[] {
  const path = node.relPath;
  const root = path === '';
  const items: MenuEntry[] = [
    ...createItems(path),
    'separator',
    { label: root ? t('Запустить коллекцию') : t('Запустить папку'), onClick: () => store().setView({ kind: 'runner', folder: path }) },
    { label: t('Импорт сюда…'), onClick: () => openImport(path) },
  ];
  if (!root) items.push({ label: t('Настройки папки'), onClick: () => store().setView({ kind: 'folder', rel: path }) });
  return [...items, ...commonItems(node)];
}

function exampleMenu(path: string, index: number, name: string): MenuEntry[] {
  return [
    { label: t('Открыть'), onClick: () => void store().openExample(path, index) },
    { label: t('Дублировать'), onClick: () => duplicateExample(path, index) },
    'separator',
    { label: t('Удалить'), danger: true, onClick: () => confirmDeleteExample(path, index, name) },
  ];
}

interface Indicator {
  key: string;
  position: DropPosition;
}

export function CollectionTree() {
  const info = useApp((s) => s.info)!;
  const filter = useApp((s) => s.filter);
  const collapsed = useApp((s) => s.collapsed);
  const openExamples = useApp((s) => s.openExamples);
  const active = useApp((s) => s.active);
  const view = useApp((s) => s.view);
  const tabs = useApp((s) => s.tabs);
  const merging = useApp((s) => !!s.git?.status?.merging);

  const query = filter.trim().toLowerCase();
  const rows = useMemo(() => visibleRows(info.tree, { filter, collapsed, openExamples }), [info.tree, filter, collapsed, openExamples]);
  const dirty = useMemo(() => new Set(tabs.filter(isDirty).map((x) => x.rel)), [tabs]);

  const list = useRef<HTMLDivElement>(null);
  const search = useRef<HTMLInputElement>(null);
  const [focusKey, setFocusKey] = useState<string | null>(null);
  const [keyboard, setKeyboard] = useState(false);
  const [scroll, setScroll] = useState({ top: 0, height: 400 });
  const [dragged, setDragged] = useState<string | null>(null);
  const [indicator, setIndicator] = useState<Indicator | null>(null);

  const focused = focusKey === null ? -1 : rows.findIndex((r) => r.key === focusKey);

  useLayoutEffect(() => {
    const el = list.current;
    if (!el) return;
    const measure = () => setScroll({ top: el.scrollTop, height: el.clientHeight });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  // The focused row scrolls into view.
  useEffect(() => {
    const el = list.current;
    if (!el || focused < 0 || !keyboard) return;
    const top = focused * ROW_HEIGHT;
    if (top < el.scrollTop) el.scrollTop = top;
    else if (top + ROW_HEIGHT > el.scrollTop + el.clientHeight) el.scrollTop = top + ROW_HEIGHT - el.clientHeight;
  }, [focused, keyboard]);

  const focusRow = (index: number) => {
    const row = rows[index];
    if (!row) return;
    setFocusKey(row.key);
    setKeyboard(true);
    list.current?.focus();
  };

  const isCollapsed = (node: TreeNode) => node.kind === 'folder' && query === '' && collapsed.includes(node.relPath);

  const highlighted = (row: TreeRow) => {
    const path = row.node.relPath;
    if (row.example) return view?.kind === 'example' && view.rel === path && view.index === row.example.index;
    if (row.node.kind === 'folder') return view?.kind === 'folder' && view.rel === path;
    return active === path && view?.kind !== 'example' && view?.kind !== 'folder';
  };

  const click = (row: TreeRow, e: MouseEvent) => {
    const { node, example } = row;
    const s = store();
    setKeyboard(false);
    setFocusKey(row.key);
    if (example) {
      void s.openExample(node.relPath, example.index);
    } else if (node.kind === 'folder') {
      const onArrow = (e.target as Element).closest('.tree-fold') !== null;
      if (onArrow || query !== '') s.toggleFolder(node.relPath);
      else {
        s.toggleFolder(node.relPath, true);
        s.setView({ kind: 'folder', rel: node.relPath });
      }
    } else if (node.invalid) {
      s.setSidebarView('git');
    } else {
      void s.openRequest(node.relPath);
    }
  };

  const menu = (row: TreeRow | null, e: MouseEvent) => {
    e.preventDefault();
    e.stopPropagation();
    if (!row) openContextMenu(e, folderMenu(info.tree));
    else if (row.example) openContextMenu(e, exampleMenu(row.node.relPath, row.example.index, row.example.name));
    else openContextMenu(e, row.node.kind === 'folder' ? folderMenu(row.node) : requestMenu(row.node));
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.target !== list.current) return;
    const mod = e.ctrlKey || e.metaKey;
    const key = mod && e.code === 'KeyD' ? 'd' : e.key;
    const action = treeKey(key, mod, { rows, focused, collapsed, openExamples, searching: query !== '' });
    if (!action) return;
    e.preventDefault();
    const s = store();
    switch (action.kind) {
      case 'focus':
        focusRow(action.index);
        break;
      case 'folder':
        s.toggleFolder(action.path, action.open);
        break;
      case 'examples':
        s.toggleExamples(action.path, action.open);
        break;
      case 'open':
        void s.openRequest(action.path);
        break;
      case 'openExample':
        void s.openExample(action.path, action.index);
        break;
      case 'rename':
        promptRename(action.node.relPath, action.node.name);
        break;
      case 'delete':
        confirmDelete(action.node);
        break;
      case 'deleteExample':
        confirmDeleteExample(action.path, action.index, action.name);
        break;
      case 'duplicate':
        void duplicateRequest(action.path);
        break;
    }
  };

  const onDragOver = (row: TreeRow, e: DragEvent<HTMLDivElement>) => {
    if (!dragged || row.example || !canDropOn(dragged, row.node.relPath)) {
      setIndicator(null);
      return;
    }
    e.preventDefault();
    e.dataTransfer.dropEffect = 'move';
    const box = e.currentTarget.getBoundingClientRect();
    const position = dropPosition(row.node.kind, isCollapsed(row.node), e.clientY - box.top, box.height);
    if (indicator?.key !== row.key || indicator.position !== position) setIndicator({ key: row.key, position });
  };

  const onDrop = (row: TreeRow, e: DragEvent<HTMLDivElement>) => {
    e.preventDefault();
    const from = dragged;
    const at = indicator;
    setDragged(null);
    setIndicator(null);
    if (!from || !at || at.key !== row.key) return;
    const target = dropTarget(info.tree, from, row.node, row.parent, at.position);
    if (target) void moveItem(from, target.folder, target.before);
  };

  const problems = info.problems ?? [];
  const start = Math.max(0, Math.floor(scroll.top / ROW_HEIGHT) - OVERSCAN);
  const end = Math.min(rows.length, Math.ceil((scroll.top + scroll.height) / ROW_HEIGHT) + OVERSCAN);

  const renderRow = (row: TreeRow, index: number): ReactNode => {
    const { node, example, depth } = row;
    const folder = node.kind === 'folder';
    const open = folder && !isCollapsed(node);
    const examplesShown = openExamples.includes(node.relPath);
    const hasExamples = !example && !folder && (node.examples ?? []).length > 0;
    const drop = indicator?.key === row.key ? indicator.position : null;
    return (
      <div
        key={row.key}
        role="treeitem"
        aria-level={depth + 1}
        aria-expanded={folder ? open : undefined}
        aria-selected={highlighted(row)}
        data-path={node.relPath}
        data-key={row.key}
        className={clsx(
          'tree-row',
          folder && 'folder',
          example && 'example',
          highlighted(row) && 'selected',
          keyboard && index === focused && 'focused',
          drop && `drop-${drop}`,
          dragged === node.relPath && !example && 'dragging',
        )}
        style={{ top: index * ROW_HEIGHT, paddingLeft: 6 + 14 * depth }}
        title={example ? `${example.name} · ${example.status}` : node.invalid ? t('Файл не читается (возможно, конфликт слияния)') : undefined}
        draggable={!example && !node.invalid}
        onClick={(e) => click(row, e)}
        onContextMenu={(e) => menu(row, e)}
        onDragStart={(e) => {
          e.dataTransfer.setData('text/plain', node.relPath);
          e.dataTransfer.effectAllowed = 'move';
          setDragged(node.relPath);
        }}
        onDragEnd={() => {
          setDragged(null);
          setIndicator(null);
        }}
        onDragOver={(e) => onDragOver(row, e)}
        onDragLeave={() => indicator?.key === row.key && setIndicator(null)}
        onDrop={(e) => onDrop(row, e)}
      >
        {folder ? (
          <>
            <span className={clsx('tree-fold', open && 'open')}>
              <ChevronRight size={13} />
            </span>
            {open ? <FolderOpen size={14} className="tree-icon folder-icon" /> : <Folder size={14} className="tree-icon folder-icon" />}
          </>
        ) : example ? (
          <FileText size={13} className="tree-icon example-icon" />
        ) : (
          <>
            {hasExamples ? (
              <button
                type="button"
                tabIndex={-1}
                className={clsx('tree-fold examples-toggle', examplesShown && 'open')}
                title={examplesShown ? t('Скрыть примеры') : t('Показать примеры')}
                aria-label={examplesShown ? t('Скрыть примеры') : t('Показать примеры')}
                onClick={(e) => {
                  e.stopPropagation();
                  store().toggleExamples(node.relPath);
                }}
              >
                <ChevronRight size={13} />
              </button>
            ) : (
              <span className="tree-fold" />
            )}
            {node.invalid ? <TriangleAlert size={14} className="tree-icon invalid-icon" /> : <RequestBadge type={node.type} method={node.method} />}
          </>
        )}
        <span className="tree-name">
          <Highlight text={example ? example.name : node.name} query={query} />
        </span>
        {example && <span className="tree-status">{example.status}</span>}
        {!folder && !example && dirty.has(node.relPath) && (
          <span className="tree-dirty" title={t('Есть несохранённые изменения')} aria-label={t('Есть несохранённые изменения')} />
        )}
      </div>
    );
  };

  return (
    <div className="tree">
      {problems.length > 0 && (
        <button
          type="button"
          className="tree-problems"
          title={problems.map((p) => `${p.relPath}: ${p.error}`).join('\n')}
          onClick={() => store().setSidebarView('git')}
        >
          <TriangleAlert size={14} />
          <span>
            {tp(problems.length, 'Не читается {n} файл|Не читаются {n} файла|Не читаются {n} файлов')}
            {merging && ` — ${t('решите конфликты на вкладке Git')}`}
          </span>
        </button>
      )}
      <div className="tree-tools">
        <div className="tree-search">
          <Search size={14} className="tree-search-icon" />
          <input
            ref={search}
            id={FILTER_ID}
            className="field"
            value={filter}
            placeholder={`${t('Поиск')}  ${shortcutLabel('Mod+P')}`}
            aria-label={t('Поиск запросов')}
            spellCheck={false}
            autoComplete="off"
            onChange={(e) => store().setFilter(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Escape') {
                e.preventDefault();
                store().setFilter('');
                e.currentTarget.blur();
              } else if (e.key === 'Enter') {
                e.preventDefault();
                const first = rows.find((r) => r.node.kind === 'request' && !r.example && !r.node.invalid);
                if (first) void store().openRequest(first.node.relPath);
                else focusRow(0);
              } else if (e.key === 'ArrowDown') {
                e.preventDefault();
                focusRow(0);
              }
            }}
          />
          {filter && (
            <IconButton title={t('Очистить')} height={24} className="tree-search-clear" onClick={() => store().setFilter('')}>
              <X size={13} />
            </IconButton>
          )}
        </div>
        <IconButton
          title={`${t('Новый запрос')} (${shortcutLabel('Mod+N')})`}
          onClick={() => store().openDialog({ kind: 'newRequest', folder: '' })}
        >
          <FilePlus2 size={15} />
        </IconButton>
        <IconButton title={t('Новая папка')} onClick={() => promptNewFolder('')}>
          <FolderPlus size={15} />
        </IconButton>
      </div>
      <div
        ref={list}
        className="tree-list"
        role="tree"
        tabIndex={0}
        aria-label={t('Запросы')}
        onScroll={(e) => setScroll({ top: e.currentTarget.scrollTop, height: e.currentTarget.clientHeight })}
        onKeyDown={onKeyDown}
        onMouseDown={() => setKeyboard(false)}
        onBlur={() => setKeyboard(false)}
        onFocus={(e) => {
          if (e.target !== list.current || focused >= 0) return;
          const index = rows.findIndex((r) => !r.example && r.node.relPath === active);
          const row = rows[index >= 0 ? index : 0];
          if (row) setFocusKey(row.key);
        }}
        onContextMenu={(e) => menu(null, e)}
      >
        {rows.length === 0 ? (
          query !== '' ? (
            <div className="tree-empty">{t('Ничего не найдено')}</div>
          ) : (
            <div className="tree-empty">
              <div>{t('В коллекции пока нет запросов')}</div>
              <div className="tree-empty-links">
                <button type="button" className="link" onClick={() => store().openDialog({ kind: 'newRequest', folder: '' })}>
                  {t('Создать запрос')}
                </button>
                <button type="button" className="link" onClick={() => openImport('')}>
                  {t('Импортировать')}
                </button>
              </div>
            </div>
          )
        ) : (
          <div className="tree-rows" style={{ height: rows.length * ROW_HEIGHT }}>
            {rows.slice(start, end).map((row, i) => renderRow(row, start + i))}
          </div>
        )}
      </div>
    </div>
  );
}
