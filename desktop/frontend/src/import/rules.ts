// The import dialog's texts that follow from the answers: format labels, the new collection's
// folder, and the summary toasts.

import { k, t, tp } from '../i18n';
import type { ImportPreview, ImportReport } from './types';

const formats: Record<string, string> = {
  postman: k('Коллекция Postman'),
  'postman-env': k('Окружение Postman'),
  bruno: k('Bruno'),
  openapi: k('OpenAPI / Swagger'),
  insomnia: k('Insomnia'),
  har: k('HAR (HTTP Archive)'),
  curl: k('cURL'),
};

export function formatLabel(format: string): string {
  const key = formats[format];
  return key ? t(key) : format;
}

/** The folder name a collection name becomes: letters and digits of any script, runs of the rest as "-". */
export function folderName(name: string): string {
  const slug = name
    .trim()
    .toLowerCase()
    .replace(/[^\p{L}\p{N}]+/gu, '-')
    .replace(/^-+|-+$/g, '');
  return slug || 'untitled';
}

/** Where the new collection goes: the folder, its own separator, the folder name of `name`. */
export function targetPath(folder: string, name: string): string {
  const separator = folder.includes('\\') ? '\\' : '/';
  return `${folder.replace(/[\\/]+$/, '')}${separator}${folderName(name)}`;
}

const requestsOf = (n: number) => tp(n, '{n} запрос|{n} запроса|{n} запросов');
const environmentsOf = (n: number) => tp(n, '{n} окружение|{n} окружения|{n} окружений');

/** The parts of the summary after writing a new collection. */
export function newSummary(preview: ImportPreview): string[] {
  const parts: string[] = [];
  if (preview.requests) parts.push(requestsOf(preview.requests));
  const envs = preview.environments?.length ?? 0;
  if (envs) parts.push(environmentsOf(envs));
  return parts;
}

/** The parts of the summary after writing into the open collection. */
export function intoSummary(report: ImportReport): string[] {
  const parts: string[] = [];
  if (report.requests) parts.push(requestsOf(report.requests));
  if (report.environments) parts.push(environmentsOf(report.environments));
  const merged = report.mergedEnvironments ?? [];
  if (merged.length) parts.push(t('дополнены окружения: {list}', { list: merged.join(', ') }));
  if (report.variables) parts.push(tp(report.variables, '{n} переменная|{n} переменные|{n} переменных'));
  return parts;
}

export function summaryText(parts: string[]): string {
  return parts.length ? t('Импортировано: {what}', { what: parts.join(', ') }) : t('Импорт завершён');
}

export function skippedText(skipped: string[] | null | undefined): string | null {
  return skipped?.length ? [t('Пропущено (уже есть):'), ...skipped].join('\n') : null;
}
