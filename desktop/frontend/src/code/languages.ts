// The languages a code editor can show; "text" has no language support.

import { html } from '@codemirror/lang-html';
import { javascript } from '@codemirror/lang-javascript';
import { json } from '@codemirror/lang-json';
import { markdown } from '@codemirror/lang-markdown';
import { xml } from '@codemirror/lang-xml';
import { yaml } from '@codemirror/lang-yaml';
import type { Extension } from '@codemirror/state';

export type CodeLang = 'json' | 'xml' | 'html' | 'javascript' | 'markdown' | 'text';

/** Also "yaml", which the comparison views use for collection files. */
export function languageSupport(lang: CodeLang | 'yaml'): Extension {
  switch (lang) {
    case 'json':
      return json();
    case 'javascript':
      return javascript();
    case 'xml':
      return xml();
    case 'html':
      return html();
    case 'markdown':
      return markdown();
    case 'yaml':
      return yaml();
    default:
      return [];
  }
}
