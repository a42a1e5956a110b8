// A scrolled list of rows of one height that draws only the rows on screen and a few around them.

import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';

const OVERSCAN = 12;

export interface VirtualRowsProps {
  count: number;
  rowHeight: number;
  row: (index: number) => ReactNode;
  className?: string;
  /** Drawn after the rows, inside the scrolled area. */
  footer?: ReactNode;
}

export function VirtualRows({ count, rowHeight, row, className, footer }: VirtualRowsProps) {
  const box = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 600 });

  useLayoutEffect(() => {
    const el = box.current!;
    const measure = () => setView({ top: el.scrollTop, height: el.clientHeight });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const first = Math.max(0, Math.floor(view.top / rowHeight) - OVERSCAN);
  const last = Math.min(count, Math.ceil((view.top + view.height) / rowHeight) + OVERSCAN);
  const shown: ReactNode[] = [];
  for (let i = first; i < last; i++) {
    shown.push(
      <div key={i} className="virtual-row" style={{ top: i * rowHeight, height: rowHeight }}>
        {row(i)}
      </div>,
    );
  }
  return (
    <div ref={box} className={`virtual-rows${className ? ` ${className}` : ''}`} onScroll={(e) => setView({ top: e.currentTarget.scrollTop, height: e.currentTarget.clientHeight })}>
      <div className="virtual-space" style={{ height: count * rowHeight }}>
        {shown}
      </div>
      {footer}
    </div>
  );
}
