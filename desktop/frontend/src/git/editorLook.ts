// How the Git area's editors look: the page's own colours and font on a transparent background,
// with a highlight style for each theme.

import { defaultHighlightStyle, HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import type { Extension } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { tags } from '@lezer/highlight';

const darkHighlight = HighlightStyle.define([
  { tag: [tags.keyword, tags.bool, tags.null], color: '#c792ea' },
  { tag: [tags.propertyName, tags.definition(tags.propertyName)], color: '#82aaff' },
  { tag: [tags.string, tags.special(tags.string)], color: '#c3e88d' },
  { tag: [tags.number, tags.integer, tags.float], color: '#f78c6c' },
  { tag: [tags.comment, tags.lineComment, tags.blockComment], color: '#7a7f99', fontStyle: 'italic' },
  { tag: [tags.meta, tags.labelName, tags.typeName], color: '#ffcb6b' },
  { tag: [tags.punctuation, tags.separator, tags.bracket], color: '#a6accd' },
]);

const base = (dark: boolean) =>
  EditorView.theme(
    {
      '&': { backgroundColor: 'transparent', color: 'var(--text)', fontSize: '12.5px', height: '100%' },
      '.cm-scroller': { fontFamily: 'var(--mono)', lineHeight: '1.5' },
      '.cm-content': { caretColor: 'var(--text)' },
      '.cm-gutters': { backgroundColor: 'transparent', border: 'none', color: 'var(--text-faint)' },
      '&.cm-focused': { outline: 'none' },
      '.cm-activeLine, .cm-activeLineGutter': { backgroundColor: 'transparent' },
      '&.cm-focused .cm-selectionBackground, .cm-selectionBackground, ::selection': { backgroundColor: 'var(--accent-soft)' },
      '.cm-collapsedLines': {
        color: 'var(--text-muted)',
        background: 'var(--bg-hover)',
        fontFamily: 'var(--font)',
        fontSize: '11.5px',
        padding: '3px 10px',
      },
      '.cm-collapsedLines:before': { content: '"↕"' },
      '.cm-collapsedLines:after': { content: 'none' },
    },
    { dark },
  );

export function editorLook(dark: boolean): Extension {
  return [base(dark), syntaxHighlighting(dark ? darkHighlight : defaultHighlightStyle)];
}
