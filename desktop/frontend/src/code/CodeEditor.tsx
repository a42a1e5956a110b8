// The one code editor of the interface (JSON, XML, HTML, JavaScript, Markdown, plain text).
// Mod+Enter and Mod+S are left to the window: no keymap of the editor binds them, so the press
// reaches the window's shortcuts untouched.

import { autocompletion, closeBrackets, closeBracketsKeymap, completionKeymap } from '@codemirror/autocomplete';
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { bracketMatching, foldGutter, foldKeymap, indentOnInput } from '@codemirror/language';
import { lintKeymap } from '@codemirror/lint';
import { highlightSelectionMatches, searchKeymap } from '@codemirror/search';
import { Annotation, Compartment, EditorState, type Extension } from '@codemirror/state';
import {
  drawSelection,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  keymap,
  lineNumbers,
  placeholder as placeholderExt,
  type KeyBinding,
} from '@codemirror/view';
import clsx from 'clsx';
import { useEffect, useRef } from 'react';
import { ThemeStore } from '../core/theme';
import { variableCompletion, variableMarks } from './hintExtensions';
import { languageSupport, type CodeLang } from './languages';
import { editorTheme } from './theme';
import './code.css';

export interface CodeEditorProps {
  value: string;
  onChange?: (value: string) => void;
  lang?: CodeLang;
  readOnly?: boolean;
  wrap?: boolean;
  placeholder?: string;
  /** More editor extensions (a language of the caller's, a linter); a new array reconfigures. */
  extensions?: Extension;
  /** Placeholder marks, their tooltip and "{{" completion; on by default. */
  variableHints?: boolean;
  className?: string;
  /** The accessible name of the editing area. */
  label?: string;
  /** Line numbers; off for prose-like editors. */
  lineNumbers?: boolean;
}

/** The window's keys: no editor binding may take them. */
const windowKeys = new Set(['Mod-Enter', 'Mod-s', 'Mod-S']);

export const editorKeymap: readonly KeyBinding[] = [
  ...closeBracketsKeymap,
  ...defaultKeymap,
  ...searchKeymap,
  ...historyKeymap,
  ...foldKeymap,
  ...completionKeymap,
  ...lintKeymap,
].filter((b) => !b.key || !windowKeys.has(b.key));

/** What follows from the flags: completion, marks, active line. */
export function behaviour(props: Pick<CodeEditorProps, 'lang' | 'readOnly' | 'variableHints'>): Extension {
  const lang = props.lang ?? 'text';
  const hints = props.variableHints !== false;
  const parts: Extension[] = [];
  if (!props.readOnly) {
    parts.push(highlightActiveLine(), highlightActiveLineGutter());
    if (hints && lang !== 'javascript') parts.push(variableCompletion());
    else parts.push(autocompletion({ icons: false }));
    if (hints && lang !== 'javascript' && lang !== 'markdown') parts.push(variableMarks());
  }
  return parts;
}

const external = Annotation.define<boolean>();

export function CodeEditor(props: CodeEditorProps) {
  const box = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const onChange = useRef(props.onChange);
  onChange.current = props.onChange;
  const compartments = useRef({
    lang: new Compartment(),
    theme: new Compartment(),
    readOnly: new Compartment(),
    wrap: new Compartment(),
    placeholder: new Compartment(),
    behaviour: new Compartment(),
    extra: new Compartment(),
    gutter: new Compartment(),
    label: new Compartment(),
  });
  const resolved = ThemeStore((s) => s.resolved);
  const lang = props.lang ?? 'text';
  const numbers = props.lineNumbers ?? (lang !== 'text' && lang !== 'markdown');

  useEffect(() => {
    const c = compartments.current;
    const v = new EditorView({
      parent: box.current!,
      state: EditorState.create({
        doc: props.value,
        extensions: [
          history(),
          drawSelection(),
          indentOnInput(),
          bracketMatching(),
          closeBrackets(),
          highlightSelectionMatches(),
          c.gutter.of(numbers ? lineNumbers() : []),
          foldGutter(),
          keymap.of(editorKeymap as KeyBinding[]),
          c.lang.of(languageSupport(lang)),
          c.theme.of(editorTheme(resolved)),
          c.readOnly.of(EditorState.readOnly.of(!!props.readOnly)),
          c.wrap.of(props.wrap ? EditorView.lineWrapping : []),
          c.placeholder.of(props.placeholder ? placeholderExt(props.placeholder) : []),
          c.behaviour.of(behaviour(props)),
          c.extra.of(props.extensions ?? []),
          c.label.of(props.label ? EditorView.contentAttributes.of({ 'aria-label': props.label }) : []),
          EditorView.updateListener.of((u) => {
            if (u.docChanged && !u.transactions.some((tr) => tr.annotation(external))) onChange.current?.(u.state.doc.toString());
          }),
        ],
      }),
    });
    view.current = v;
    return () => {
      v.destroy();
      view.current = null;
    };
    // The editor is made once; every later change of a property reconfigures it below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const reconfigure = (compartment: Compartment, extension: Extension) => {
    view.current?.dispatch({ effects: compartment.reconfigure(extension) });
  };
  const first = useRef(true);
  const c = compartments.current;
  useEffect(() => {
    if (!first.current) reconfigure(c.lang, languageSupport(lang));
  }, [lang]);
  useEffect(() => {
    if (!first.current) reconfigure(c.theme, editorTheme(resolved));
  }, [resolved]);
  useEffect(() => {
    if (!first.current) reconfigure(c.readOnly, EditorState.readOnly.of(!!props.readOnly));
  }, [props.readOnly]);
  useEffect(() => {
    if (!first.current) reconfigure(c.wrap, props.wrap ? EditorView.lineWrapping : []);
  }, [props.wrap]);
  useEffect(() => {
    if (!first.current) reconfigure(c.placeholder, props.placeholder ? placeholderExt(props.placeholder) : []);
  }, [props.placeholder]);
  useEffect(() => {
    if (!first.current) reconfigure(c.behaviour, behaviour(props));
  }, [lang, props.readOnly, props.variableHints]);
  useEffect(() => {
    if (!first.current) reconfigure(c.extra, props.extensions ?? []);
  }, [props.extensions]);
  useEffect(() => {
    if (!first.current) reconfigure(c.gutter, numbers ? lineNumbers() : []);
  }, [numbers]);
  useEffect(() => {
    first.current = false;
  }, []);

  // A value set from outside (a format, a template, another tab's text) replaces the document.
  useEffect(() => {
    const v = view.current;
    if (!v) return;
    const current = v.state.doc.toString();
    if (current !== props.value) {
      v.dispatch({ changes: { from: 0, to: current.length, insert: props.value }, annotations: external.of(true) });
    }
  }, [props.value]);

  return <div ref={box} className={clsx('code-editor', props.className)} data-lang={lang} />;
}
