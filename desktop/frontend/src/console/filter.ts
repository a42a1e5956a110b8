// The console's filter and its row texts.

import type { TraceEntry } from './store';

/** Entries whose address holds the filter, whose method is it or whose status is it. */
export function filterEntries(entries: readonly TraceEntry[], filter: string): readonly TraceEntry[] {
  const f = filter.trim().toLowerCase();
  if (f === '') return entries;
  return entries.filter((e) => e.url.toLowerCase().includes(f) || e.method.toLowerCase() === f || String(e.status) === f);
}

const two = (n: number) => String(n).padStart(2, '0');

/** The local time of day as hours, minutes and seconds, then milliseconds. */
export function clockTime(time: string): string {
  const d = new Date(time);
  if (Number.isNaN(d.getTime())) return '';
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}.${String(d.getMilliseconds()).padStart(3, '0')}`;
}

/** The panel's height after a drag: up makes it taller, kept between 120 and the window less 200. */
export function draggedHeight(start: number, moved: number, windowHeight: number): number {
  return Math.max(120, Math.min(windowHeight - 200, Math.round(start + moved)));
}
