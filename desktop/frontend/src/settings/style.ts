// The house style as the collection settings edit it: normalised on load and after every change,
// and the sample template of request descriptions.

import { t } from '../i18n';

export interface Style {
  indent?: number;
  tabs?: boolean;
  language?: string;
  requestNames?: string;
  exampleNames?: string;
  fileNames?: string;
  docs?: string;
}

/** The style without empty parts; none when nothing but an indent of 0 is left. */
export function normalizeStyle(style: Style | null | undefined): Style | undefined {
  if (!style) return undefined;
  const out: Style = { indent: style.tabs ? 0 : (style.indent ?? 0) };
  if (style.tabs) out.tabs = true;
  for (const key of ['language', 'requestNames', 'exampleNames', 'fileNames'] as const) if (style[key]) out[key] = style[key];
  if (style.docs?.trim()) out.docs = style.docs;
  return Object.keys(out).length === 1 && out.indent === 0 ? undefined : out;
}

export type IndentChoice = 'none' | '2' | '4' | 'tabs' | `${number}`;

export function indentChoice(style: Style | undefined): IndentChoice {
  if (style?.tabs) return 'tabs';
  const indent = style?.indent ?? 0;
  return indent === 0 ? 'none' : (String(indent) as IndentChoice);
}

export function withIndent(style: Style | undefined, choice: IndentChoice): Style | undefined {
  const rest = { ...style };
  delete rest.tabs;
  if (choice === 'tabs') return normalizeStyle({ ...rest, indent: 0, tabs: true });
  return normalizeStyle({ ...rest, indent: choice === 'none' ? 0 : Number(choice) });
}

const templates: Record<string, [string, string, string, string]> = {
  ru: ['Что делает запрос.', 'Параметры', 'Ответ', 'Ошибки'],
  en: ['What the request does.', 'Parameters', 'Response', 'Errors'],
  ky: ['Суроо эмне кылат.', 'Параметрлер', 'Жооп', 'Каталар'],
};

/** The sample description template in the style's language, else in the interface's. */
export function sampleTemplate(language: string | undefined): string {
  const [intro, ...headings] = templates[language ?? ''] ?? [t('docs::Что делает запрос.'), t('docs::Параметры'), t('docs::Ответ'), t('docs::Ошибки')];
  return [intro, ...headings.map((h) => `## ${h}`)].join('\n\n') + '\n';
}
