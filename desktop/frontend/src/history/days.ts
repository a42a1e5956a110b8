// History entries under day headers: consecutive entries of one local day share a header.

import { locale, t } from '../i18n';

export interface HistoryEntry {
  id: string;
  time: string;
  relPath?: string;
  name: string;
  method: string;
  url: string;
  status: number;
  durationMs: number;
  error?: string;
  hasRequest?: boolean;
}

export interface DayGroup {
  /** The local day as year-month-day. */
  day: string;
  label: string;
  entries: HistoryEntry[];
}

const dayOf = (time: Date) => `${time.getFullYear()}-${time.getMonth() + 1}-${time.getDate()}`;

export function dayLabel(time: Date, now: Date): string {
  if (dayOf(time) === dayOf(now)) return t('Сегодня');
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  if (dayOf(time) === dayOf(yesterday)) return t('Вчера');
  return time.toLocaleDateString(locale(), { day: 'numeric', month: 'long' });
}

/** Groups in the order given; a day met again after another one starts a new group. */
export function dayGroups(entries: readonly HistoryEntry[], now = new Date()): DayGroup[] {
  const groups: DayGroup[] = [];
  for (const entry of entries) {
    const time = new Date(entry.time);
    const day = dayOf(time);
    const last = groups.at(-1);
    if (last && last.day === day) last.entries.push(entry);
    else groups.push({ day, label: dayLabel(time, now), entries: [entry] });
  }
  return groups;
}

/** The address without its http or https scheme. */
export function withoutScheme(address: string): string {
  return address.replace(/^https?:\/\//i, '');
}
