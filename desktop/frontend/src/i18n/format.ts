// Sizes, durations, ages and dates for display, in the current language.

import { locale, t, tp } from '.';

export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} ${t('Б')}`;
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} ${t('КБ')}`;
  return `${(bytes / 1048576).toFixed(2)} ${t('МБ')}`;
}

export function formatDuration(ms: number): string {
  if (ms < 1000) return `${Math.round(ms)} ${t('мс')}`;
  return `${(ms / 1000).toFixed(2)} ${t('с')}`;
}

export function formatDate(time: Date | number | string): string {
  return new Date(time).toLocaleDateString(locale());
}

export function formatDateTime(time: Date | number | string): string {
  return new Date(time).toLocaleString(locale(), { hourCycle: 'h23' });
}

export function formatTime(time: Date | number | string): string {
  return new Date(time).toLocaleTimeString(locale(), { hourCycle: 'h23' });
}

export function formatAgo(time: Date | number | string, now = Date.now()): string {
  const elapsed = now - new Date(time).getTime();
  const minutes = elapsed / 60000;
  if (minutes < 1) return t('только что');
  if (minutes < 60) return tp(Math.round(minutes), '{n} минуту назад|{n} минуты назад|{n} минут назад');
  const hours = minutes / 60;
  if (hours < 24) return tp(Math.round(hours), '{n} час назад|{n} часа назад|{n} часов назад');
  const days = hours / 24;
  if (days < 30) return tp(Math.round(days), '{n} день назад|{n} дня назад|{n} дней назад');
  return formatDate(time);
}

/** Shortcut labels are written with `Mod`, the platform's command key: Ctrl on Linux. */
export function shortcutLabel(keys: string): string {
  return keys.replace(/\bMod\b/g, 'Ctrl');
}
