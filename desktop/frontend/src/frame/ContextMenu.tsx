import clsx from 'clsx';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { closeContextMenu, MenuStore, type MenuItem } from './menu';
import { shortcutLabel } from '../i18n/format';

const MARGIN = 4;

export function ContextMenuHost() {
  const menu = MenuStore((s) => s.menu);
  if (!menu) return null;
  return <ContextMenu key={`${menu.x},${menu.y},${menu.items.length}`} x={menu.x} y={menu.y} items={menu.items} />;
}

function ContextMenu({ x, y, items }: { x: number; y: number; items: (MenuItem | 'separator')[] }) {
  const box = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState({ left: x, top: y, visible: false });
  const [highlight, setHighlight] = useState(-1);
  const enabled = items.map((item, i) => (item !== 'separator' && !item.disabled ? i : -1)).filter((i) => i >= 0);
  const icons = items.some((item) => item !== 'separator' && item.icon);

  useLayoutEffect(() => {
    const el = box.current!;
    const { width, height } = el.getBoundingClientRect();
    let left = Math.min(x, window.innerWidth - width - MARGIN);
    let top = y + height > window.innerHeight - MARGIN ? y - height : y;
    left = Math.max(MARGIN, left);
    top = Math.max(MARGIN, Math.min(top, window.innerHeight - height - MARGIN));
    setPlace({ left, top, visible: true });
  }, [x, y]);

  // Only once it is visible can it take the focus.
  useEffect(() => {
    if (place.visible) box.current?.focus();
  }, [place.visible]);

  useEffect(() => {
    const close = () => closeContextMenu();
    const onPress = (e: MouseEvent) => {
      if (!box.current?.contains(e.target as Node)) close();
    };
    window.addEventListener('mousedown', onPress, true);
    window.addEventListener('blur', close);
    window.addEventListener('resize', close);
    window.addEventListener('scroll', close, true);
    return () => {
      window.removeEventListener('mousedown', onPress, true);
      window.removeEventListener('blur', close);
      window.removeEventListener('resize', close);
      window.removeEventListener('scroll', close, true);
    };
  }, []);

  const run = (item: MenuItem) => {
    closeContextMenu();
    item.onClick();
  };

  return (
    <div
      ref={box}
      className="context-menu"
      role="menu"
      tabIndex={-1}
      style={{ left: place.left, top: place.top, visibility: place.visible ? 'visible' : 'hidden' }}
      onContextMenu={(e) => e.preventDefault()}
      onKeyDown={(e) => {
        if (e.key === 'Escape') {
          e.preventDefault();
          e.stopPropagation();
          closeContextMenu();
        } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
          e.preventDefault();
          if (enabled.length === 0) return;
          const at = enabled.indexOf(highlight);
          const step = e.key === 'ArrowDown' ? 1 : -1;
          const next = at < 0 ? (step > 0 ? 0 : enabled.length - 1) : (at + step + enabled.length) % enabled.length;
          setHighlight(enabled[next]);
        } else if (e.key === 'Enter') {
          e.preventDefault();
          e.stopPropagation();
          const item = items[highlight];
          if (item && item !== 'separator' && !item.disabled) run(item);
        }
      }}
    >
      {items.map((item, i) =>
        item === 'separator' ? (
          <div key={i} className="menu-separator" role="separator" />
        ) : (
          <div
            key={i}
            role="menuitem"
            aria-disabled={item.disabled || undefined}
            title={item.title}
            className={clsx('menu-item', item.danger && 'danger', item.disabled && 'disabled', highlight === i && 'highlight')}
            onMouseEnter={() => !item.disabled && setHighlight(i)}
            onMouseLeave={() => setHighlight(-1)}
            onClick={() => !item.disabled && run(item)}
          >
            {icons && <span className="menu-icon">{item.icon}</span>}
            <span className="menu-label">{item.label}</span>
            {item.shortcut && <span className="menu-shortcut">{shortcutLabel(item.shortcut)}</span>}
          </div>
        ),
      )}
    </div>
  );
}
