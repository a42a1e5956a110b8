// The code editor's look in both themes. Colours come from the page's theme variables, so one
// theme object serves both; the dark flag only tells CodeMirror which of its own defaults to use.

import { HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { EditorView } from '@codemirror/view';
import type { Extension } from '@codemirror/state';
import { tags } from '@lezer/highlight';

const spec = {
  '&': { height: '100%', fontSize: '12.5px', backgroundColor: 'var(--bg-field)', color: 'var(--text)' },
  '&.cm-focused': { outline: 'none' },
  '.cm-scroller': { fontFamily: 'var(--mono)', lineHeight: '1.55' },
  '.cm-content': { caretColor: 'var(--text)', padding: '6px 0' },
  '.cm-cursor, .cm-dropCursor': { borderLeftColor: 'var(--text)' },
  '&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, ::selection': {
    backgroundColor: 'var(--syn-selection)',
  },
  '.cm-gutters': { backgroundColor: 'transparent', color: 'var(--text-faint)', border: 'none' },
  '.cm-lineNumbers .cm-gutterElement': { padding: '0 6px 0 10px', minWidth: '28px' },
  '.cm-foldGutter .cm-gutterElement': { padding: '0 4px', cursor: 'pointer' },
  '.cm-activeLine': { backgroundColor: 'var(--syn-active-line)' },
  '.cm-activeLineGutter': { backgroundColor: 'transparent', color: 'var(--text-muted)' },
  '.cm-placeholder': { color: 'var(--text-faint)', fontStyle: 'normal' },
  '.cm-matchingBracket': { backgroundColor: 'var(--accent-soft)', outline: '1px solid var(--border-strong)' },
  '.cm-searchMatch': { backgroundColor: 'rgba(245, 158, 11, 0.25)' },
  '.cm-searchMatch-selected': { backgroundColor: 'rgba(245, 158, 11, 0.5)' },
  '.cm-foldPlaceholder': { backgroundColor: 'var(--g4)', border: 'none', color: 'var(--text-muted)', padding: '0 6px' },
  '.cm-tooltip': {
    backgroundColor: 'var(--bg-elev)',
    color: 'var(--text)',
    border: '1px solid var(--border-strong)',
    borderRadius: 'var(--radius)',
    boxShadow: 'var(--shadow)',
  },
  '.cm-tooltip-autocomplete > ul': { fontFamily: 'var(--mono)', fontSize: '12px', maxHeight: '264px' },
  '.cm-tooltip-autocomplete > ul > li': { padding: '3px 8px', lineHeight: '20px' },
  '.cm-tooltip-autocomplete > ul > li[aria-selected]': { backgroundColor: 'var(--accent)', color: '#fff' },
  '.cm-completionDetail': { marginLeft: '12px', fontStyle: 'normal', color: 'var(--text-faint)' },
  '.cm-tooltip-autocomplete > ul > li[aria-selected] .cm-completionDetail': { color: 'rgba(255,255,255,0.75)' },
  '.cm-completionInfo': { padding: '6px 10px', fontFamily: 'var(--mono)', fontSize: '12px', maxWidth: '360px', wordBreak: 'break-all' },
  '.cm-panels': { backgroundColor: 'var(--g3)', color: 'var(--text)', borderColor: 'var(--border)' },
  '.cm-panel.cm-search': { padding: '6px 8px', fontFamily: 'var(--font)' },
  '.cm-panel.cm-search input, .cm-panel.cm-search button': { fontSize: '12px' },
  '.cm-textfield': {
    backgroundColor: 'var(--bg-field)',
    border: '1px solid var(--border-strong)',
    borderRadius: 'var(--radius-sm)',
    color: 'var(--text)',
  },
  '.cm-button': { backgroundImage: 'none', backgroundColor: 'var(--g4)', border: '1px solid var(--border-strong)', borderRadius: 'var(--radius-sm)' },
  '.cm-diagnostic-error': { borderLeftColor: 'var(--danger)' },
  '.cm-diagnostic-warning': { borderLeftColor: 'var(--warn)' },
};

const darkTheme = EditorView.theme(spec, { dark: true });
const lightTheme = EditorView.theme(spec, { dark: false });

/** Token colours by their tags; the variables are set per theme in code.css. */
export const highlightStyle = HighlightStyle.define([
  { tag: [tags.keyword, tags.operatorKeyword, tags.modifier, tags.controlKeyword], color: 'var(--syn-keyword)' },
  { tag: [tags.string, tags.special(tags.string), tags.regexp], color: 'var(--syn-string)' },
  { tag: [tags.number, tags.bool, tags.null, tags.atom], color: 'var(--syn-number)' },
  { tag: [tags.propertyName, tags.attributeName], color: 'var(--syn-property)' },
  { tag: [tags.definition(tags.variableName), tags.function(tags.variableName), tags.function(tags.propertyName)], color: 'var(--syn-function)' },
  { tag: [tags.typeName, tags.className, tags.namespace, tags.tagName, tags.standard(tags.variableName)], color: 'var(--syn-type)' },
  { tag: [tags.comment, tags.lineComment, tags.blockComment, tags.meta], color: 'var(--syn-comment)', fontStyle: 'italic' },
  { tag: [tags.heading], color: 'var(--syn-keyword)', fontWeight: '600' },
  { tag: [tags.link, tags.url], color: 'var(--syn-string)', textDecoration: 'underline' },
  { tag: [tags.emphasis], fontStyle: 'italic' },
  { tag: [tags.strong], fontWeight: '600' },
  { tag: [tags.invalid], color: 'var(--danger)' },
  { tag: [tags.punctuation, tags.bracket, tags.separator], color: 'var(--syn-punctuation)' },
]);

/** The editor theme for the resolved interface theme, with the token colours. */
export function editorTheme(resolved: 'light' | 'dark'): Extension {
  return [resolved === 'dark' ? darkTheme : lightTheme, syntaxHighlighting(highlightStyle)];
}
