// What the main area shows for the active tab: the path line, the address bar, the warnings, the
// section tabs with their content, and below a splitter the response or the stream log.

import { useRef, type ComponentType, type ReactNode } from 'react';
import type { RequestTab } from '../core/records';
import { isStreaming } from '../core/request';
import { useApp } from '../core/store';
import type { Request } from '../core/types';
import { AuthEditor } from '../auth/AuthEditor';
import { UndefinedVariablesWarning } from '../code/UndefinedVariablesWarning';
import { CountBadge, Dot, TabStrip } from '../frame/controls';
import { PlaceholderResponse } from '../frame/placeholders';
import { registry } from '../frame/registry';
import { t } from '../i18n';
import { GraphQLQuerySection, GraphQLQueryTools } from '../protocols/GraphQLSection';
import { GrpcMethodBar } from '../protocols/GrpcMethodBar';
import { ProtoSection } from '../protocols/ProtoSection';
import { StreamLog } from '../protocols/StreamLog';
import { WebSocketSection } from '../protocols/WebSocketSection';
import { AddressBar, PathLine } from './AddressBar';
import { DocsSection, DocsTools } from './DocsSection';
import { clampSplit, DEFAULT_SPLIT, sectionBadge, sectionLabels, sectionOf, sectionsByType, typeOf, type SectionId } from './requestEdits';
import {
  BodySection,
  BodyTools,
  GraphQLVariablesSection,
  GrpcMessageSection,
  HeadersSection,
  MetadataSection,
  ParamsSection,
  ScriptsSection,
  type SectionProps,
} from './sections';
import './editor.css';

function AuthSection({ tab, edit }: SectionProps) {
  return (
    <div className="section-scroll">
      <AuthEditor value={tab.draft.auth} tokenPath={tab.rel} onChange={(auth) => edit((d) => ({ ...d, auth }))} />
    </div>
  );
}

const bodies: Record<SectionId, ComponentType<SectionProps>> = {
  params: ParamsSection,
  headers: HeadersSection,
  body: BodySection,
  auth: AuthSection,
  scripts: ScriptsSection,
  docs: DocsSection,
  query: GraphQLQuerySection,
  variables: GraphQLVariablesSection,
  messages: WebSocketSection,
  message: GrpcMessageSection,
  metadata: MetadataSection,
  proto: ProtoSection,
};

const tools: Partial<Record<SectionId, ComponentType<SectionProps>>> = {
  body: BodyTools,
  docs: DocsTools,
  query: GraphQLQueryTools,
};

function badge(draft: Request, section: SectionId): ReactNode {
  const value = sectionBadge(draft, section);
  if (value === true) return <Dot />;
  if (typeof value === 'number' && value > 0) return <CountBadge count={value} />;
  return null;
}

/** The horizontal splitter: the pointer's place in the area, as a percentage, sets the split. */
function HorizontalSplitter({ area, onSplit }: { area: React.RefObject<HTMLDivElement | null>; onSplit: (percent: number) => void }) {
  const dragging = useRef(false);
  return (
    <div
      className="hsplitter"
      role="separator"
      aria-orientation="horizontal"
      onPointerDown={(e) => {
        dragging.current = true;
        e.currentTarget.setPointerCapture(e.pointerId);
        document.body.classList.add('resizing-rows');
      }}
      onPointerMove={(e) => {
        const box = area.current?.getBoundingClientRect();
        if (!dragging.current || !box || box.height === 0) return;
        onSplit(clampSplit(((e.clientY - box.top) / box.height) * 100));
      }}
      onPointerUp={(e) => {
        dragging.current = false;
        e.currentTarget.releasePointerCapture(e.pointerId);
        document.body.classList.remove('resizing-rows');
      }}
      onDoubleClick={() => onSplit(DEFAULT_SPLIT)}
    />
  );
}

export function RequestEditor({ tab }: { tab: RequestTab }) {
  const updateDraft = useApp((s) => s.updateDraft);
  const patchTab = useApp((s) => s.patchTab);
  const area = useRef<HTMLDivElement>(null);
  const draft = tab.draft;
  const type = typeOf(draft);
  const section = sectionOf(draft, tab.section);
  const edit = (change: (d: Request) => Request) => updateDraft(tab.rel, change);
  const full = section === 'docs' && !!tab.docsFull;
  const split = tab.split ?? DEFAULT_SPLIT;
  const Body = bodies[section];
  const Tools = tools[section];
  const Response = registry.responseViewer ?? PlaceholderResponse;
  const streams = isStreaming(tab) || !!tab.stream;

  return (
    <div className="request-editor" data-type={type}>
      <PathLine tab={tab} />
      <AddressBar tab={tab} />
      <UndefinedVariablesWarning draft={draft} />
      {type === 'grpc' && <GrpcMethodBar tab={tab} />}
      <div ref={area} className="editor-area">
        <div className="editor-top" style={{ height: full ? '100%' : `${split}%` }} data-vars="">
          <TabStrip
            className="section-tabs"
            value={section}
            onChange={(id) => patchTab(tab.rel, { section: id })}
            tabs={sectionsByType[type].map((id) => ({ id, label: t(sectionLabels[id]), badge: badge(draft, id) }))}
            right={Tools ? <Tools tab={tab} edit={edit} /> : undefined}
          />
          <div className="section-body" data-section={section}>
            <Body tab={tab} edit={edit} />
          </div>
        </div>
        {!full && (
          <>
            <HorizontalSplitter area={area} onSplit={(percent) => patchTab(tab.rel, { split: percent })} />
            <div className="editor-bottom">{streams ? <StreamLog tab={tab} /> : <Response tab={tab} />}</div>
          </>
        )}
      </div>
    </div>
  );
}
