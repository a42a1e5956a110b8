// The strip of open request tabs: activation, closing, dragging to a new place, the wheel
// scrolling sideways, and each tab's context menu.

import clsx from 'clsx';
import { X } from 'lucide-react';
import { useEffect, useRef, useState, type DragEvent } from 'react';
import { AppApi } from '../core/api';
import type { RequestTab } from '../core/records';
import { isDirty } from '../core/request';
import { AppStore, useApp } from '../core/store';
import { copyText } from '../frame/clipboard';
import { IconButton, Spinner } from '../frame/controls';
import { openContextMenu } from '../frame/menu';
import { RequestBadge } from '../frame/RequestBadge';
import { shortcutLabel } from '../i18n/format';
import { t } from '../i18n';
import { dropIndex } from './requestEdits';

const DRAG_TYPE = 'application/x-corvane-tab';

function menu(e: React.MouseEvent, tab: RequestTab) {
  e.preventDefault();
  const s = AppStore.getState();
  const paths = s.tabs.map((x) => x.rel);
  const index = paths.indexOf(tab.rel);
  openContextMenu(e, [
    { label: t('Закрыть'), shortcut: shortcutLabel('Mod+W'), onClick: () => s.requestCloseTab(tab.rel) },
    { label: t('Закрыть другие'), disabled: paths.length < 2, onClick: () => s.requestCloseTabs(paths.filter((p) => p !== tab.rel)) },
    { label: t('Закрыть справа'), disabled: index === paths.length - 1, onClick: () => s.requestCloseTabs(paths.slice(index + 1)) },
    { label: t('Закрыть все'), onClick: () => s.requestCloseTabs(paths) },
    'separator',
    { label: t('Копировать путь к файлу'), onClick: () => void copyText(tab.rel).catch((err: unknown) => s.fail(err)) },
    { label: t('Показать в папке'), onClick: () => AppApi.openPath(tab.rel).catch((err: unknown) => s.fail(err)) },
  ]);
}

export function TabBar() {
  const tabs = useApp((s) => s.tabs);
  const active = useApp((s) => s.active);
  const view = useApp((s) => s.view);
  const setActive = useApp((s) => s.setActive);
  const requestCloseTab = useApp((s) => s.requestCloseTab);
  const moveTab = useApp((s) => s.moveTab);
  const strip = useRef<HTMLDivElement>(null);
  const [hover, setHover] = useState<string | null>(null);
  const [drop, setDrop] = useState<{ rel: string; after: boolean } | null>(null);

  useEffect(() => {
    strip.current?.querySelector<HTMLElement>('.tabbar-tab[aria-selected="true"]')?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }, [active]);

  useEffect(() => {
    const el = strip.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      if (Math.abs(e.deltaY) <= Math.abs(e.deltaX)) return;
      e.preventDefault();
      el.scrollLeft += e.deltaY;
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, []);

  const over = (e: DragEvent<HTMLDivElement>, rel: string) => {
    if (![...e.dataTransfer.types].includes(DRAG_TYPE)) return;
    e.preventDefault();
    const rect = e.currentTarget.getBoundingClientRect();
    setDrop({ rel, after: e.clientX > rect.left + rect.width / 2 });
  };
  const dropOn = (e: DragEvent<HTMLDivElement>, rel: string) => {
    const from = e.dataTransfer.getData(DRAG_TYPE);
    setDrop(null);
    if (!from) return;
    e.preventDefault();
    const paths = AppStore.getState().tabs.map((x) => x.rel);
    const rect = e.currentTarget.getBoundingClientRect();
    moveTab(from, dropIndex(paths.indexOf(from), paths.indexOf(rel), e.clientX > rect.left + rect.width / 2));
  };

  return (
    <div ref={strip} className="tabbar" role="tablist">
      {tabs.map((tab) => {
        const dirty = isDirty(tab);
        const selected = tab.rel === active;
        return (
          <div
            key={tab.rel}
            role="tab"
            tabIndex={0}
            aria-selected={selected}
            data-path={tab.rel}
            title={`${tab.draft.name}\n${tab.rel}`}
            draggable
            className={clsx(
              'tabbar-tab',
              selected && (!view || (view.kind === 'example' && view.rel === tab.rel)) && 'active',
              drop?.rel === tab.rel && (drop.after ? 'drop-after' : 'drop-before'),
            )}
            onMouseEnter={() => setHover(tab.rel)}
            onMouseLeave={() => setHover(null)}
            onMouseDown={(e) => {
              if (e.button === 0) setActive(tab.rel);
              if (e.button === 1) {
                e.preventDefault();
                requestCloseTab(tab.rel);
              }
            }}
            onKeyDown={(e) => {
              if (e.key === 'Enter' || e.key === ' ') {
                e.preventDefault();
                setActive(tab.rel);
              }
            }}
            onContextMenu={(e) => menu(e, tab)}
            onDragStart={(e) => {
              e.dataTransfer.setData(DRAG_TYPE, tab.rel);
              e.dataTransfer.effectAllowed = 'move';
            }}
            onDragOver={(e) => over(e, tab.rel)}
            onDragLeave={() => setDrop(null)}
            onDrop={(e) => dropOn(e, tab.rel)}
            onDragEnd={() => setDrop(null)}
          >
            <RequestBadge type={tab.draft.type} method={tab.draft.method} />
            <span className={clsx('tabbar-name', dirty && 'dirty')}>{tab.draft.name}</span>
            {tab.sending && <Spinner size={12} />}
            {tab.stream?.open && <span className="tabbar-live" title={t('Подключено')} />}
            <IconButton
              title={`${t('Закрыть')} (${shortcutLabel('Mod+W')})`}
              height={24}
              className="tabbar-close"
              onMouseDown={(e) => e.stopPropagation()}
              onClick={() => requestCloseTab(tab.rel)}
            >
              {dirty && hover !== tab.rel ? <span className="tabbar-dirty" /> : <X size={13} />}
            </IconButton>
          </div>
        );
      })}
    </div>
  );
}
