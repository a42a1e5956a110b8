// A read-only code view that takes its text in pieces: the first piece shows at once and the rest
// are appended a few per frame, so a body of many megabytes never holds the page for long. Search
// (Ctrl+F) is the editor's own; the window's keys stay the window's.

import { foldGutter } from '@codemirror/language';
import { highlightSelectionMatches, search } from '@codemirror/search';
import { Compartment, EditorState, type Extension } from '@codemirror/state';
import { drawSelection, EditorView, keymap, lineNumbers, type KeyBinding } from '@codemirror/view';
import { useEffect, useRef } from 'react';
import { editorKeymap } from '../code/CodeEditor';
import { languageSupport, type CodeLang } from '../code/languages';
import { editorTheme } from '../code/theme';
import { ThemeStore } from '../core/theme';

/** Hands pieces of text to `push` and calls `end` after the last; gives a function that stops it. */
export type TextFeed = (push: (text: string) => void, end: () => void) => () => void;

/** Time the appending may take in one frame. */
const FRAME_BUDGET_MS = 8;

export interface TextViewProps {
  feed: TextFeed;
  lang: CodeLang;
  wrap?: boolean;
  label?: string;
}

export function TextView({ feed, lang, wrap, label }: TextViewProps) {
  const box = useRef<HTMLDivElement>(null);
  const theme = useRef(new Compartment());
  const resolved = ThemeStore((s) => s.resolved);
  const view = useRef<EditorView | null>(null);

  useEffect(() => {
    const extensions: Extension[] = [
      drawSelection(),
      foldGutter(),
      lineNumbers(),
      search({ top: true }),
      highlightSelectionMatches(),
      keymap.of(editorKeymap as KeyBinding[]),
      EditorState.readOnly.of(true),
      languageSupport(lang),
      theme.current.of(editorTheme(ThemeStore.getState().resolved)),
      wrap ? EditorView.lineWrapping : [],
      label ? EditorView.contentAttributes.of({ 'aria-label': label }) : [],
    ];
    const v = new EditorView({ parent: box.current!, state: EditorState.create({ doc: '', extensions }) });
    view.current = v;
    const queue: string[] = [];
    let first = true;
    let frame = 0;
    const apply = () => {
      frame = 0;
      const started = performance.now();
      while (queue.length > 0 && performance.now() - started < FRAME_BUDGET_MS) {
        v.dispatch({ changes: { from: v.state.doc.length, insert: queue.shift()! } });
      }
      if (queue.length > 0) frame = requestAnimationFrame(apply);
    };
    const stop = feed(
      (text) => {
        if (first) {
          first = false;
          v.dispatch({ changes: { from: 0, insert: text } });
          return;
        }
        queue.push(text);
        if (!frame) frame = requestAnimationFrame(apply);
      },
      () => {},
    );
    return () => {
      stop();
      cancelAnimationFrame(frame);
      v.destroy();
      view.current = null;
    };
  }, [feed, lang, wrap, label]);

  useEffect(() => {
    view.current?.dispatch({ effects: theme.current.reconfigure(editorTheme(resolved)) });
  }, [resolved]);

  return <div ref={box} className="code-editor response-text" data-lang={lang} />;
}
