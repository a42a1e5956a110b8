// Stand-ins for parts that other areas build (the tab strip, the request editor, the main area's
// views, the sidebar's Git and history tabs). Each is replaced by registering the real one.

import clsx from 'clsx';
import { Construction, X } from 'lucide-react';
import { parseAddress, pathVariablesOf, isDirty } from '../core/request';
import type { RequestTab, View } from '../core/records';
import { useApp } from '../core/store';
import type { Request } from '../core/types';
import { t } from '../i18n';
import { Button, EmptyBlock, Field, IconButton } from './controls';
import { RequestBadge } from './RequestBadge';

export function PlaceholderTabBar() {
  const tabs = useApp((s) => s.tabs);
  const active = useApp((s) => s.active);
  const view = useApp((s) => s.view);
  const setActive = useApp((s) => s.setActive);
  const requestCloseTab = useApp((s) => s.requestCloseTab);
  return (
    <div className="tabbar" role="tablist">
      {tabs.map((tab) => (
        <div
          key={tab.rel}
          role="tab"
          aria-selected={tab.rel === active}
          data-path={tab.rel}
          title={`${tab.draft.name}\n${tab.rel}`}
          className={clsx('tabbar-tab', tab.rel === active && (!view || (view.kind === 'example' && view.rel === tab.rel)) && 'active')}
          onMouseDown={(e) => {
            if (e.button === 0) setActive(tab.rel);
            if (e.button === 1) {
              e.preventDefault();
              requestCloseTab(tab.rel);
            }
          }}
        >
          <RequestBadge type={tab.draft.type} method={tab.draft.method} />
          <span className={clsx('tabbar-name', isDirty(tab) && 'dirty')}>{tab.draft.name}</span>
          <IconButton
            title={t('Закрыть')}
            height={24}
            className="tabbar-close"
            onMouseDown={(e) => e.stopPropagation()}
            onClick={() => requestCloseTab(tab.rel)}
          >
            {isDirty(tab) ? <span className="tabbar-dirty" /> : <X size={13} />}
          </IconButton>
        </div>
      ))}
    </div>
  );
}

/** The address as typed: the query becomes the parameters, path variables follow the address. */
function withAddress(draft: Request, url: string): Request {
  if (draft.type === 'grpc') return { ...draft, url };
  const disabled = (draft.params ?? []).filter((p) => p.disabled);
  const pathVars = pathVariablesOf(url).map((name) => draft.pathVars?.find((v) => v.name === name) ?? { name, value: '' });
  return { ...draft, url, params: [...parseAddress(url).params, ...disabled], pathVars };
}

export function PlaceholderEditor({ tab }: { tab: RequestTab }) {
  const updateDraft = useApp((s) => s.updateDraft);
  const save = useApp((s) => s.save);
  const primaryAction = useApp((s) => s.primaryAction);
  const dirty = isDirty(tab);
  return (
    <div className="placeholder-editor">
      <div className="placeholder-path">
        <span className="placeholder-name">{tab.draft.name}</span>
        <span className="placeholder-rel">{tab.rel}</span>
      </div>
      <div className="placeholder-address">
        <RequestBadge type={tab.draft.type} method={tab.draft.method} />
        <Field
          id="request-address"
          className="mono"
          value={tab.draft.url ?? ''}
          onChange={(e) => {
            const url = e.target.value;
            updateDraft(tab.rel, (d) => withAddress(d, url));
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.ctrlKey && !e.metaKey && !e.nativeEvent.isComposing) void primaryAction(tab.rel);
          }}
        />
        <Button variant="primary" busy={tab.sending} onClick={() => void primaryAction(tab.rel)}>
          {t('Отправить')}
        </Button>
        <Button disabled={!dirty || tab.saving} busy={tab.saving} onClick={() => void save(tab.rel)}>
          {t('Сохранить')}
        </Button>
      </div>
      <div className="placeholder-body">
        <PlaceholderResponse tab={tab} />
      </div>
    </div>
  );
}

/** The last response's status line, until the response viewer is registered. */
export function PlaceholderResponse({ tab }: { tab: RequestTab }) {
  const response = tab.response;
  return response ? (
    <pre className="placeholder-response" data-status={response.status ?? ''}>
      {response.error ? response.error : `${response.status ?? ''} ${response.statusText ?? ''}`}
    </pre>
  ) : (
    <EmptyBlock icon={<Construction size={28} />} title={t('Этот раздел ещё не готов')} />
  );
}

export function PlaceholderView({ view }: { view: View }) {
  return (
    <div className="placeholder-view" data-view-kind={view.kind}>
      <EmptyBlock icon={<Construction size={28} />} title={t('Этот раздел ещё не готов')} />
    </div>
  );
}

export function PlaceholderPanel() {
  return <EmptyBlock icon={<Construction size={24} />} title={t('Этот раздел ещё не готов')} />;
}
