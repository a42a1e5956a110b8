import type { MouseEvent } from 'react';
import { Ellipsis, Play, Power, SlidersHorizontal } from 'lucide-react';
import { AppApi as api } from '../core/api';
import { useApp, type SidebarView } from '../core/store';
import { t } from '../i18n';
import { shortcutLabel } from '../i18n/format';
import { CountBadge, Dot, IconButton, Select, TabStrip } from '../frame/controls';
import { envColor } from '../frame/envColors';
import { openContextMenu, type MenuEntry } from '../frame/menu';
import { PlaceholderPanel } from '../frame/placeholders';
import { registry } from '../frame/registry';
import { CollectionTree } from './CollectionTree';
import { openImport } from './operations';
import './sidebar.css';

function Header() {
  const info = useApp((s) => s.info)!;
  const openDialog = useApp((s) => s.openDialog);
  const setView = useApp((s) => s.setView);
  const setInfo = useApp((s) => s.setInfo);
  const fail = useApp((s) => s.fail);
  const closeCollection = useApp((s) => s.closeCollection);

  const more = (e: MouseEvent<HTMLButtonElement>) => {
    const box = e.currentTarget.getBoundingClientRect();
    const items: MenuEntry[] = [
      { label: t('Запустить коллекцию'), onClick: () => setView({ kind: 'runner', folder: '' }) },
      { label: t('Мок-сервер'), onClick: () => setView({ kind: 'mock' }) },
      { label: 'Cookies', onClick: () => openDialog({ kind: 'cookies' }) },
      'separator',
      { label: t('Импорт…'), onClick: () => openImport('') },
      { label: t('Показать в папке'), onClick: () => api.openPath('').catch(fail) },
      'separator',
      { label: t('Перечитать с диска'), onClick: () => api.reload().then(setInfo, fail) },
      { label: t('Настройки коллекции'), onClick: () => openDialog({ kind: 'settings' }) },
    ];
    openContextMenu({ clientX: box.left, clientY: box.bottom + 2 }, items);
  };

  return (
    <div className="sidebar-header">
      <button
        type="button"
        className="sidebar-name"
        title={`${info.path}\n${t('Настройки коллекции')}`}
        onClick={() => openDialog({ kind: 'settings' })}
      >
        {info.name}
      </button>
      <IconButton title={t('Запустить коллекцию')} onClick={() => setView({ kind: 'runner', folder: '' })}>
        <Play size={15} />
      </IconButton>
      <IconButton title={t('Ещё')} onClick={more}>
        <Ellipsis size={16} />
      </IconButton>
      <IconButton title={t('Закрыть коллекцию')} onClick={() => void closeCollection()}>
        <Power size={15} />
      </IconButton>
    </div>
  );
}

function EnvironmentRow() {
  const info = useApp((s) => s.info)!;
  const setEnv = useApp((s) => s.setEnv);
  const openDialog = useApp((s) => s.openDialog);
  const envs = info.environments ?? [];
  const active = envs.find((e) => e.fileName === info.activeEnv);
  const color = envColor(active?.color);
  return (
    <div className="env-row">
      {color && <Dot color={color} />}
      <Select height={28} aria-label={t('Окружение')} value={active ? active.fileName : ''} onChange={(e) => void setEnv(e.target.value)}>
        <option value="">{t('Без окружения')}</option>
        {envs.map((env) => (
          <option key={env.fileName} value={env.fileName}>
            {env.name}
          </option>
        ))}
      </Select>
      <IconButton title={`${t('Окружения')} (${shortcutLabel('Mod+E')})`} onClick={() => openDialog({ kind: 'envs' })}>
        <SlidersHorizontal size={15} />
      </IconButton>
    </div>
  );
}

export function Sidebar() {
  const view = useApp((s) => s.sidebarView);
  const setView = useApp((s) => s.setSidebarView);
  const git = useApp((s) => s.git);
  const status = git?.status;
  const changed = (status?.changes.length ?? 0) + (status?.conflicts.length ?? 0);
  const GitPanel = registry.gitPanel ?? PlaceholderPanel;
  const HistoryPanel = registry.historyPanel ?? PlaceholderPanel;
  return (
    <aside className="sidebar">
      <Header />
      <EnvironmentRow />
      <TabStrip
        className="sidebar-tabs"
        value={view}
        onChange={(id) => setView(id as SidebarView)}
        tabs={[
          { id: 'collection', label: t('Запросы') },
          { id: 'git', label: 'Git', badge: <CountBadge count={changed} tone={status?.merging ? 'bad' : 'warn'} /> },
          { id: 'history', label: t('История') },
        ]}
      />
      <div className="sidebar-content">
        {view === 'collection' && (
          <>
            <CollectionTree />
            {registry.belowTree.map((Part, i) => (
              <Part key={i} />
            ))}
          </>
        )}
        {view === 'git' && <GitPanel />}
        {view === 'history' && <HistoryPanel />}
      </div>
    </aside>
  );
}
