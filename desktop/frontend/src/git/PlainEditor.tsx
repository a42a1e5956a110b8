// An editable text with YAML highlighting, undo and search keys, for resolving a conflict by hand.
// Mod+Enter and Mod+S stay with the window.

import { useEffect, useRef } from 'react';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { yaml } from '@codemirror/lang-yaml';
import { searchKeymap } from '@codemirror/search';
import { EditorState } from '@codemirror/state';
import { EditorView, keymap, lineNumbers } from '@codemirror/view';
import { ThemeStore } from '../core/theme';
import { editorLook } from './editorLook';

const windowKeys = new Set(['Mod-Enter', 'Mod-s']);

export function PlainEditor({ value, onChange, yamlSyntax }: { value: string; onChange: (text: string) => void; yamlSyntax: boolean }) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const change = useRef(onChange);
  change.current = onChange;
  const dark = ThemeStore((s) => s.resolved === 'dark');

  useEffect(() => {
    const keys = [...defaultKeymap, ...historyKeymap, ...searchKeymap, indentWithTab].filter((b) => !b.key || !windowKeys.has(b.key));
    const editor = new EditorView({
      parent: host.current!,
      state: EditorState.create({
        doc: view.current?.state.doc.toString() ?? value,
        extensions: [
          lineNumbers(),
          history(),
          keymap.of(keys),
          EditorView.lineWrapping,
          yamlSyntax ? yaml() : [],
          editorLook(dark),
          EditorView.updateListener.of((u) => {
            if (u.docChanged) change.current(u.state.doc.toString());
          }),
        ],
      }),
    });
    view.current = editor;
    return () => editor.destroy();
    // The text is the editor's own once it is shown; only the look follows the theme.
  }, [dark, yamlSyntax]);

  return <div ref={host} className="git-editor" />;
}
