// The request's documentation: a Markdown editor, the rendered preview, or both side by side.
// The preview's HTML comes from the application object and goes through the allow-list first.

import clsx from 'clsx';
import { Maximize2, Minimize2 } from 'lucide-react';
import { useEffect, useRef, useState, type MouseEvent } from 'react';
import { AppApi } from '../core/api';
import { openExternal } from '../core/external';
import { useApp } from '../core/store';
import { CodeEditor } from '../code/CodeEditor';
import { Button, IconButton } from '../frame/controls';
import { t } from '../i18n';
import { docsModeOf, docsModes } from './requestEdits';
import { isSafeLink, sanitizeHtml } from './sanitize';
import type { SectionProps } from './sections';

export const PREVIEW_DELAY_MS = 120;

export function DocsTools({ tab }: SectionProps) {
  const patchTab = useApp((s) => s.patchTab);
  const mode = docsModeOf(tab.docsMode, tab.draft.docs);
  return (
    <>
      <div className="segmented" role="group">
        {docsModes.map((m) => (
          <button key={m.id} type="button" className={clsx(m.id === mode && 'on')} aria-pressed={m.id === mode} onClick={() => patchTab(tab.rel, { docsMode: m.id })}>
            {t(m.label)}
          </button>
        ))}
      </div>
      <IconButton
        height={24}
        title={tab.docsFull ? t('Показать ответ') : t('Развернуть на всю высоту')}
        active={!!tab.docsFull}
        onClick={() => patchTab(tab.rel, { docsFull: !tab.docsFull })}
      >
        {tab.docsFull ? <Minimize2 size={13} /> : <Maximize2 size={13} />}
      </IconButton>
    </>
  );
}

/** The rendered documentation; answers for an outdated text are dropped. */
function usePreview(text: string): string | null {
  const [html, setHtml] = useState<string | null>(null);
  const seq = useRef(0);
  const first = useRef(true);
  useEffect(() => {
    const n = ++seq.current;
    const run = () => {
      AppApi.renderMarkdown(text).then(
        (out) => {
          if (n === seq.current) setHtml(sanitizeHtml(out));
        },
        // A failed rendering leaves the last preview.
        () => {},
      );
    };
    if (first.current) {
      first.current = false;
      run();
      return;
    }
    const timer = setTimeout(run, PREVIEW_DELAY_MS);
    return () => clearTimeout(timer);
  }, [text]);
  return html;
}

function Preview({ text, onWrite, showWrite }: { text: string; onWrite: () => void; showWrite: boolean }) {
  const html = usePreview(text);
  const onClick = (e: MouseEvent<HTMLDivElement>) => {
    const link = e.target instanceof Element ? e.target.closest('a') : null;
    if (!link) return;
    e.preventDefault();
    const href = link.getAttribute('href') ?? '';
    if (isSafeLink(href)) openExternal(href);
  };
  if (text.trim() === '') {
    return (
      <div className="docs-preview docs-empty">
        <p>{t('Описания пока нет.')}</p>
        {showWrite && (
          <Button height={24} onClick={onWrite}>
            {t('Написать')}
          </Button>
        )}
      </div>
    );
  }
  return <div className="docs-preview markdown" onClick={onClick} dangerouslySetInnerHTML={{ __html: html ?? '' }} />;
}

export function DocsSection({ tab, edit }: SectionProps) {
  const patchTab = useApp((s) => s.patchTab);
  const template = useApp((s) => {
    const docs = s.info?.settings?.style?.docs;
    return typeof docs === 'string' ? docs : '';
  });
  const mode = docsModeOf(tab.docsMode, tab.draft.docs);
  const docs = tab.draft.docs ?? '';
  // The starting mode is kept, so that the first letters typed into blank docs do not turn the
  // editor into the preview.
  useEffect(() => {
    if (tab.docsMode === undefined) patchTab(tab.rel, { docsMode: mode });
  }, [tab.docsMode]);
  const setDocs = (text: string) => edit((d) => ({ ...d, docs: text }));
  const editor = <CodeEditor value={docs} lang="markdown" wrap placeholder={t('Описание запроса в Markdown: что делает, какие параметры, примеры…')} onChange={setDocs} label={t('Описание')} />;
  return (
    <div className="docs">
      {docs.trim() === '' && template.trim() !== '' && mode !== 'preview' && (
        <div className="docs-template">
          <span>{t('В коллекции есть шаблон описания.')}</span>
          <Button height={24} onClick={() => setDocs(template)}>
            {t('Начать с шаблона')}
          </Button>
        </div>
      )}
      <div className={clsx('docs-panes', `docs-mode-${mode}`)}>
        {mode !== 'preview' && <div className="docs-pane">{editor}</div>}
        {mode !== 'edit' && (
          <div className="docs-pane">
            <Preview text={docs} showWrite={mode === 'preview'} onWrite={() => patchTab(tab.rel, { docsMode: 'edit' })} />
          </div>
        )}
      </div>
    </div>
  );
}
