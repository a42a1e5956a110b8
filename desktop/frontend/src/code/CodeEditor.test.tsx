// @vitest-environment happy-dom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, expect, test } from 'vitest';
import { CodeEditor, type CodeEditorProps } from './CodeEditor';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let cleanup: (() => void) | undefined;
afterEach(() => cleanup?.());

function mount(props: CodeEditorProps) {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const root = createRoot(host);
  act(() => root.render(<CodeEditor {...props} />));
  cleanup = () => {
    act(() => root.unmount());
    host.remove();
  };
  return {
    content: host.querySelector<HTMLElement>('.cm-content')!,
    text: () => host.querySelector('.cm-content')!.textContent,
    render: (next: CodeEditorProps) => act(() => root.render(<CodeEditor {...next} />)),
  };
}

function press(target: HTMLElement, key: string, code: string) {
  const event = new KeyboardEvent('keydown', { key, code, ctrlKey: true, bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return event;
}

test('Mod+Enter and Mod+S pass through to the window untouched; Mod+/ stays the editor’s', () => {
  const changes: string[] = [];
  const editor = mount({ value: 'let a = 1;', lang: 'javascript', onChange: (v) => changes.push(v) });
  const seen: string[] = [];
  const onWindow = (e: KeyboardEvent) => seen.push(`${e.key}:${e.defaultPrevented}`);
  window.addEventListener('keydown', onWindow);
  try {
    expect(press(editor.content, 'Enter', 'Enter').defaultPrevented).toBe(false);
    expect(press(editor.content, 's', 'KeyS').defaultPrevented).toBe(false);
    expect(changes).toEqual([]);
    expect(press(editor.content, '/', 'Slash').defaultPrevented).toBe(true);
    expect(changes).toEqual(['// let a = 1;']);
    expect(seen).toEqual(['Enter:false', 's:false', '/:true']);
  } finally {
    window.removeEventListener('keydown', onWindow);
  }
});

test('a value set from outside replaces the text without reporting a change', () => {
  const changes: string[] = [];
  const onChange = (v: string) => changes.push(v);
  const editor = mount({ value: '{"a":1}', lang: 'json', onChange });
  editor.render({ value: '{\n  "a": 1\n}', lang: 'json', onChange });
  expect(editor.text()).toContain('"a": 1');
  expect(changes).toEqual([]);
});
