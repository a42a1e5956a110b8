import { useEffect, useRef, type ComponentType } from 'react';
import { AppApi } from '../core/api';
import type { ViewKind } from '../core/records';
import { AppStore, useApp } from '../core/store';
import { Sidebar } from '../sidebar/Sidebar';
import { ContextMenuHost } from './ContextMenu';
import { DialogStack } from './dialogs/DialogStack';
import { EmptyState } from './EmptyState';
import { installFileDropRouter } from './fileDrop';
import { installShortcuts } from './keyboard';
import { PlaceholderEditor, PlaceholderTabBar, PlaceholderView } from './placeholders';
import { registry, type ViewProps } from './registry';
import { StatusBar } from './StatusBar';
import { Toasts } from './Toasts';
import { UpdateBanner } from './UpdateBanner';
import { Welcome } from './Welcome';
import './frame.css';

export const MIN_SIDEBAR = 220;
export const MAX_SIDEBAR = 560;
export const DEFAULT_SIDEBAR = 280;

export function clampSidebar(width: number): number {
  return Math.max(MIN_SIDEBAR, Math.min(MAX_SIDEBAR, Math.round(width)));
}

/** A vertical splitter that sets a width from where the drag started. */
export function Splitter({ width, onWidth }: { width: number; onWidth: (width: number) => void }) {
  const start = useRef<{ x: number; width: number } | null>(null);
  return (
    <div
      className="splitter"
      role="separator"
      aria-orientation="vertical"
      onPointerDown={(e) => {
        start.current = { x: e.clientX, width };
        e.currentTarget.setPointerCapture(e.pointerId);
        document.body.classList.add('resizing');
      }}
      onPointerMove={(e) => {
        if (start.current) onWidth(clampSidebar(start.current.width + e.clientX - start.current.x));
      }}
      onPointerUp={(e) => {
        start.current = null;
        e.currentTarget.releasePointerCapture(e.pointerId);
        document.body.classList.remove('resizing');
      }}
      onDoubleClick={() => onWidth(DEFAULT_SIDEBAR)}
    />
  );
}

function MainArea() {
  const view = useApp((s) => s.view);
  const active = useApp((s) => s.tabs.find((x) => x.rel === s.active));
  const exampleTabOpen = useApp((s) => (s.view?.kind === 'example' ? s.tabs.some((x) => x.rel === (s.view as { rel: string }).rel) : false));
  if (view && (view.kind !== 'example' || exampleTabOpen)) {
    const View = (registry.views[view.kind] ?? PlaceholderView) as ComponentType<ViewProps<ViewKind>>;
    return <View key={JSON.stringify(view)} view={view} />;
  }
  if (active) {
    const Editor = registry.requestEditor ?? PlaceholderEditor;
    return <Editor key={active.rel} tab={active} />;
  }
  return <EmptyState />;
}

function Workspace() {
  const width = useApp((s) => s.sidebarWidth);
  const setWidth = useApp((s) => s.setSidebarWidth);
  const TabBar = registry.tabBar ?? PlaceholderTabBar;
  return (
    <div className="workspace">
      <div className="sidebar-column" style={{ width }}>
        <Sidebar />
      </div>
      <Splitter width={width} onWidth={setWidth} />
      <main className="main-column">
        <TabBar />
        <div className="main-area">
          <MainArea />
        </div>
      </main>
    </div>
  );
}

/** The frame: installed handlers live as long as it is mounted (a language change re-mounts it). */
export function App() {
  const open = useApp((s) => s.info !== null);
  useEffect(() => {
    const offKeys = installShortcuts(AppStore);
    const offDrops = installFileDropRouter(AppStore, AppApi);
    return () => {
      offKeys();
      offDrops();
    };
  }, []);
  const ConsolePanel = registry.consolePanel;
  return (
    <div className="app">
      <div className="app-body">{open ? <Workspace /> : <Welcome />}</div>
      {ConsolePanel && <ConsolePanel />}
      <StatusBar />
      <DialogStack />
      {registry.overlays.map((Overlay, i) => (
        <Overlay key={i} />
      ))}
      <UpdateBanner />
      <Toasts />
      <ContextMenuHost />
    </div>
  );
}
