// Variable hints inside code editors: placeholders marked cm-var (cm-var-missing for unknown
// names), the tooltip when pointing at one, and completion after "{{".

import { autocompletion, type Completion, type CompletionContext, type CompletionResult } from '@codemirror/autocomplete';
import { RangeSetBuilder, StateEffect, type Extension } from '@codemirror/state';
import { Decoration, EditorView, hoverTooltip, ViewPlugin, type DecorationSet, type ViewUpdate } from '@codemirror/view';
import { AppStore } from '../core/store';
import { tipElement, tipOf, VariableHints } from './hints';
import { completionRange, placeholderAt, placeholdersIn } from './variables';

const refresh = StateEffect.define<null>();
const known = Decoration.mark({ class: 'cm-var' });
const missing = Decoration.mark({ class: 'cm-var cm-var-missing' });

function namesKey(): string {
  return VariableHints.list()
    .map((v) => v.name)
    .join('\n');
}

const marks = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    private key = namesKey();
    private readonly stop: () => void;

    constructor(readonly view: EditorView) {
      this.decorations = this.build();
      // A change of environment, tab or collection can turn a mark missing or known.
      this.stop = AppStore.subscribe(() => {
        const key = namesKey();
        if (key === this.key) return;
        this.key = key;
        queueMicrotask(() => this.view.dispatch({ effects: refresh.of(null) }));
      });
    }

    update(u: ViewUpdate) {
      if (u.docChanged || u.viewportChanged || u.transactions.some((tr) => tr.effects.some((e) => e.is(refresh)))) {
        this.decorations = this.build();
      }
    }

    build(): DecorationSet {
      const names = new Set(VariableHints.list().map((v) => v.name));
      const builder = new RangeSetBuilder<Decoration>();
      for (const { from, to } of this.view.visibleRanges) {
        const text = this.view.state.doc.sliceString(from, to);
        for (const p of placeholdersIn(text)) builder.add(from + p.from, from + p.to, names.has(p.name) ? known : missing);
      }
      return builder.finish();
    }

    destroy() {
      this.stop();
    }
  },
  { decorations: (v) => v.decorations },
);

const tooltip = hoverTooltip(
  (view, pos) => {
    const line = view.state.doc.lineAt(pos);
    const p = placeholderAt(line.text, pos - line.from);
    if (!p) return null;
    return { pos: line.from + p.from, end: line.from + p.to, above: false, create: () => ({ dom: tipElement(tipOf(p.name)) }) };
  },
  { hoverTime: 300 },
);

/** Placeholder marks and their tooltip. */
export function variableMarks(): Extension {
  return [marks, tooltip];
}

function variableSource(context: CompletionContext): CompletionResult | null {
  const line = context.state.doc.lineAt(context.pos);
  const range = completionRange(line.text.slice(0, context.pos - line.from), line.text.slice(context.pos - line.from));
  if (!range) return null;
  const from = context.pos - range.typed.length;
  const list = VariableHints.filter(VariableHints.list(), range.typed);
  // Dynamic values after the others, each group in the filter's order (kept: no filter of CodeMirror's).
  const ordered = [...list.filter((v) => !v.dynamic), ...list.filter((v) => v.dynamic)];
  const options: Completion[] = ordered.map((v) => ({
    label: v.name,
    detail: v.source,
    info: VariableHints.display(v) || undefined,
    type: 'variable',
    apply: (view, _completion, start, end) => {
      const after = view.state.doc.sliceString(end, view.state.doc.lineAt(end).to);
      const closing = /^[^{}\s]*\}\}/.exec(after);
      const to = closing ? end + closing[0].length : end;
      const insert = `${v.name}}}`;
      view.dispatch({ changes: { from: start, to, insert }, selection: { anchor: start + insert.length }, userEvent: 'input.complete' });
    },
  }));
  if (options.length === 0) return null;
  return { from, to: context.pos, options, filter: false };
}

/** Completion of known names after "{{" (typing opens it). */
export function variableCompletion(): Extension {
  return autocompletion({ override: [variableSource], activateOnTyping: true, icons: false });
}
