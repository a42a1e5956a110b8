// The pre-request and post-response script editors of the request editor, for a folder or the
// collection: the same panes and snippet menus, on a scripts record instead of a request.

import type { RequestTab } from '../core/records';
import type { Scripts } from '../core/types';
import { ScriptsSection } from '../editor/sections';

export function ScriptEditors({ scripts, onChange }: { scripts: Scripts | undefined; onChange: (scripts: Scripts) => void }) {
  const draft = { relPath: '', name: '', scripts: scripts ?? {} };
  const tab = { rel: '', draft, saved: '', sending: false } as RequestTab;
  return <ScriptsSection tab={tab} edit={(change) => onChange(change(draft).scripts ?? {})} />;
}
