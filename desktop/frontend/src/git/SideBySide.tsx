// Two read-only texts side by side with their differences marked: the Git diff, the conflict's
// two versions and the comparison of two responses. Unchanged stretches of 6 lines or more fold
// away, keeping 3 lines around each change.

import { useEffect, useRef } from 'react';
import { MergeView } from '@codemirror/merge';
import { EditorState, type Extension } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { json } from '@codemirror/lang-json';
import { yaml } from '@codemirror/lang-yaml';
import { ThemeStore } from '../core/theme';
import { t } from '../i18n';
import { editorLook } from './editorLook';

export type Syntax = 'yaml' | 'json' | '';

/** YAML highlighting for collection files. */
export function syntaxOf(path: string): Syntax {
  return /\.ya?ml$/i.test(path) ? 'yaml' : '';
}

function language(syntax: Syntax): Extension {
  if (syntax === 'yaml') return yaml();
  if (syntax === 'json') return json();
  return [];
}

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
  const dark = ThemeStore((s) => s.resolved === 'dark');

  useEffect(() => {
    const side = (doc: string) => ({
      doc,
      extensions: [
        EditorState.readOnly.of(true),
        EditorView.editable.of(false),
        EditorView.lineWrapping,
        EditorState.phrases.of({ '$ unchanged lines': t('Строк без изменений: {n}', { n: '$' }) }),
        language(syntax),
        editorLook(dark),
      ],
    });
    const view = new MergeView({
      a: side(a),
      b: side(b),
      parent: host.current!,
      gutter: true,
      highlightChanges: true,
      collapseUnchanged: { margin: 3, minSize: 6 },
    });
    return () => view.destroy();
  }, [a, b, syntax, dark]);

  return <div ref={host} className={`side-by-side${className ? ` ${className}` : ''}`} />;
}
