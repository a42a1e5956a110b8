// GraphQL in the code editor: highlighting from the language service's online parser, and
// completion and checking against the loaded schema through the same service.

import type { CompletionContext, CompletionResult } from '@codemirror/autocomplete';
import { StreamLanguage } from '@codemirror/language';
import { linter, type Diagnostic } from '@codemirror/lint';
import type { Extension, Text } from '@codemirror/state';
import type { GraphQLSchema } from 'graphql';
import { getAutocompleteSuggestions, getDiagnostics, onlineParser, Position, type State } from 'graphql-language-service';

const parser = onlineParser();

/** Highlighting only; the parser's own names for blanks and stray characters are not tags. */
const graphqlLanguage = StreamLanguage.define<State>({
  name: 'graphql',
  startState: () => parser.startState(),
  token(stream, state) {
    const style = parser.token(stream as never, state);
    if (style === 'ws') return null;
    if (style === 'invalidchar') return 'invalid';
    return style;
  },
  // The parser keeps the open brackets' levels; a line that starts by closing one goes back a level.
  indent(state, textAfter, cx) {
    const levels = state.levels ?? [];
    const level = levels.length === 0 ? (state.indentLevel ?? 0) : levels[levels.length - 1] - (/^\s*[)\]}]/.test(textAfter) ? 1 : 0);
    return Math.max(0, level) * cx.unit;
  },
  languageData: { commentTokens: { line: '#' }, closeBrackets: { brackets: ['(', '[', '{', '"'] }, indentOnInput: /^\s*[)\]}]$/ },
});

function offset(doc: Text, line: number, character: number): number {
  const n = Math.min(Math.max(line + 1, 1), doc.lines);
  const l = doc.line(n);
  return Math.min(l.from + Math.max(0, character), l.to);
}

function completions(schema: GraphQLSchema) {
  return (context: CompletionContext): CompletionResult | null => {
    const word = context.matchBefore(/[_A-Za-z0-9$]*/);
    if (!word || (word.from === word.to && !context.explicit)) return null;
    const line = context.state.doc.lineAt(context.pos);
    const items = getAutocompleteSuggestions(schema, context.state.doc.toString(), new Position(line.number - 1, context.pos - line.from));
    if (items.length === 0) return null;
    return {
      from: word.from,
      options: items.map((item) => ({
        label: item.label,
        detail: item.detail ?? undefined,
        info: typeof item.documentation === 'string' && item.documentation !== '' ? item.documentation : undefined,
        type: 'property',
      })),
      validFor: /^[_A-Za-z0-9$]*$/,
    };
  };
}

function check(schema: GraphQLSchema | null) {
  return linter(
    (view) => {
      const doc = view.state.doc;
      const text = doc.toString();
      if (text.trim() === '') return [];
      return getDiagnostics(text, schema).map(
        (d): Diagnostic => ({
          from: offset(doc, d.range.start.line, d.range.start.character),
          to: offset(doc, d.range.end.line, d.range.end.character),
          severity: d.severity === 1 ? 'error' : 'warning',
          message: d.message,
        }),
      );
    },
    { delay: 300 },
  );
}

/** The query editor's language: completion and schema checks only with a schema. */
export function graphqlSupport(schema: GraphQLSchema | null): Extension {
  return [graphqlLanguage, schema ? graphqlLanguage.data.of({ autocomplete: completions(schema) }) : [], check(schema)];
}
