// Building blocks of the side-by-side comparisons (Git diffs, conflicts, responses): the code
// editor's theme and highlighting on two read-only editors of @codemirror/merge.

import { MergeView, type MergeConfig } from '@codemirror/merge';
import { EditorState, type Extension } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { languageSupport, type CodeLang } from './languages';
import { editorTheme } from './theme';

export interface ComparisonOptions {
  /** The resolved interface theme (ThemeStore.resolved). */
  theme: 'light' | 'dark';
  lang?: CodeLang | 'yaml';
  wrap?: boolean;
  /** More extensions for both sides. */
  extensions?: Extension;
}

const transparent = EditorView.theme({ '&': { backgroundColor: 'transparent' }, '.cm-gutters': { backgroundColor: 'transparent' } });

/** The extensions of one read-only side: theme, language, wrapping, a transparent background. */
export function comparisonSide(options: ComparisonOptions): Extension {
  return [
    editorTheme(options.theme),
    transparent,
    languageSupport(options.lang ?? 'text'),
    options.wrap === false ? [] : EditorView.lineWrapping,
    EditorState.readOnly.of(true),
    EditorView.editable.of(false),
    options.extensions ?? [],
  ];
}

/** A comparison of `a` (left) and `b` (right) in `parent`; the caller destroys it. */
export function createComparison(parent: HTMLElement, a: string, b: string, options: ComparisonOptions, config: MergeConfig = {}): MergeView {
  const side = comparisonSide(options);
  return new MergeView({
    a: { doc: a, extensions: side },
    b: { doc: b, extensions: side },
    parent,
    gutter: true,
    ...config,
  });
}
