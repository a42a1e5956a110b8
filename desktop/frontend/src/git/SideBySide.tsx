// Two read-only texts side by side with their differences marked: the Git diff, the conflict's
// two versions and the comparison of two responses. Unchanged stretches of 6 lines or more fold
// away, keeping 3 lines around each change.

import { useEffect, useRef } from 'react';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { createComparison } from '../code/merge';
import { ThemeStore } from '../core/theme';
import { t } from '../i18n';

export type Syntax = 'yaml' | 'json' | '';

/** YAML highlighting for collection files. */
export function syntaxOf(path: string): Syntax {
  return /\.ya?ml$/i.test(path) ? 'yaml' : '';
}

// The folded stretch: the page's font and colours, and a glyph every font has.
const folded = EditorView.theme({
  '.cm-collapsedLines': {
    color: 'var(--text-muted)',
    background: 'var(--bg-hover)',
    fontFamily: 'var(--font)',
    fontSize: '11.5px',
    padding: '3px 10px',
  },
  '.cm-collapsedLines:before': { content: '"↕"' },
  '.cm-collapsedLines:after': { content: 'none' },
});

export interface SideBySideProps {
  /** Left. */
  a: string;
  /** Right. */
  b: string;
  syntax?: Syntax;
  className?: string;
}

export function SideBySide({ a, b, syntax = '', className }: SideBySideProps) {
  const host = useRef<HTMLDivElement>(null);
  const theme = ThemeStore((s) => s.resolved);

  useEffect(() => {
    const view = createComparison(
      host.current!,
      a,
      b,
      {
        theme,
        lang: syntax || 'text',
        extensions: [folded, EditorState.phrases.of({ '$ unchanged lines': t('Строк без изменений: {n}', { n: '$' }) })],
      },
      { highlightChanges: true, collapseUnchanged: { margin: 3, minSize: 6 } },
    );
    return () => view.destroy();
  }, [a, b, syntax, theme]);

  return <div ref={host} className={`side-by-side${className ? ` ${className}` : ''}`} />;
}
