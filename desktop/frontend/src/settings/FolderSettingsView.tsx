// A folder's own variables, authorization and scripts, shown in the main area. Its own Mod+S
// saves it; leaving the view with unsaved edits saves them.

import { useEffect, useRef, useState } from 'react';
import { Folder, Play } from 'lucide-react';
import { AppApi as api } from '../core/api';
import { pathQueue } from '../core/pathQueue';
import { AppStore } from '../core/store';
import type { Auth, Scripts, Variable } from '../core/types';
import { AuthEditor } from '../auth/AuthEditor';
import { t } from '../i18n';
import { Button, TabStrip } from '../frame/controls';
import type { ViewProps } from '../frame/registry';
import { ScriptEditors } from './ScriptEditors';
import { VariablesTable } from './VariablesTable';
import './settings.css';

export interface FolderSettings {
  name: string;
  auth?: Auth;
  scripts?: Scripts;
  variables?: Variable[];
}

type Tab = 'vars' | 'auth' | 'scripts';

/** Reads and writes of one folder's settings run one after another. */
const queued = <T,>(rel: string, run: () => Promise<T>) => pathQueue(`${rel}/folder.yaml`, run);

export function isSaveKey(e: KeyboardEvent): boolean {
  return (e.ctrlKey || e.metaKey) && !e.shiftKey && !e.altKey && e.code === 'KeyS';
}

export function FolderSettingsView({ view }: ViewProps<'folder'>) {
  const rel = view.rel;
  const [edit, setEdit] = useState<FolderSettings | null>(null);
  const [base, setBase] = useState('');
  const [existing, setExisting] = useState(0);
  const [tab, setTab] = useState<Tab>('vars');
  const [saving, setSaving] = useState(false);
  const dirty = edit !== null && JSON.stringify(edit) !== base;
  const latest = useRef({ edit, dirty });
  latest.current = { edit, dirty };

  useEffect(() => {
    let live = true;
    queued(rel, () => api.getFolder<FolderSettings>(rel)).then(
      (folder) => {
        if (!live) return;
        setEdit(folder);
        setBase(JSON.stringify(folder));
        setExisting(folder.variables?.length ?? 0);
      },
      (err: unknown) => live && AppStore.getState().fail(err),
    );
    return () => {
      live = false;
    };
  }, [rel]);

  async function save(settings: FolderSettings, shown = true): Promise<void> {
    const s = AppStore.getState();
    const collection = s.info?.path;
    const text = JSON.stringify(settings);
    if (shown) setSaving(true);
    try {
      await queued(rel, () => api.saveFolder(rel, settings));
      if (shown) {
        setBase(text);
        setExisting(settings.variables?.length ?? 0);
      }
      const info = await api.info();
      if (AppStore.getState().info?.path === collection) s.setInfo(info);
      s.toast(t('Настройки папки сохранены'));
    } catch (err) {
      s.fail(err);
    } finally {
      if (shown) setSaving(false);
    }
  }

  // Mod+S here saves the folder, ahead of the window's save shortcut.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!isSaveKey(e) || e.defaultPrevented || AppStore.getState().dialogs.length > 0) return;
      e.preventDefault();
      const { edit: now, dirty: changed } = latest.current;
      if (now && changed) void save(now);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [rel]);

  // Leaving the view keeps the edits: they are saved while the collection is still the same one.
  useEffect(() => {
    const collection = AppStore.getState().info?.path;
    return () => {
      const { edit: now, dirty: changed } = latest.current;
      if (now && changed && AppStore.getState().info?.path === collection) void save(now, false);
    };
  }, [rel]);

  if (!edit) return <div className="folder-view" data-view-kind="folder" />;
  const count = (edit.variables ?? []).filter((v) => v.name).length;
  const set = (fields: Partial<FolderSettings>) => setEdit({ ...edit, ...fields });
  return (
    <div className="folder-view" data-view-kind="folder">
      <header className="folder-head">
        <Folder size={18} className="folder-view-icon" />
        <div className="folder-title">
          <div className="folder-name">{edit.name || rel}</div>
          <div className="folder-path mono">{rel}/</div>
        </div>
        <Button icon={<Play size={13} />} onClick={() => AppStore.getState().setView({ kind: 'runner', folder: rel })}>
          {t('Запустить папку')}
        </Button>
        <Button variant="primary" disabled={!dirty || saving} busy={saving} onClick={() => void save(edit)}>
          {t('Сохранить')}
        </Button>
      </header>
      <TabStrip
        tabs={[
          { id: 'vars', label: count > 0 ? `${t('Переменные')} (${count})` : t('Переменные') },
          { id: 'auth', label: t('Авторизация') },
          { id: 'scripts', label: t('Скрипты') },
        ]}
        value={tab}
        onChange={(id) => setTab(id as Tab)}
      />
      <div className="folder-body">
        {tab === 'vars' && (
          <div className="folder-scroll">
            <VariablesTable variables={edit.variables ?? []} existing={existing} onChange={(variables) => set({ variables })} />
            <p className="settings-note">
              {t('Действуют для всех запросов в папке и вложенных папках: перекрывают переменные коллекции, а переменные окружения перекрывают их. Хранятся в Git — секреты держите в окружениях.')}
            </p>
          </div>
        )}
        {tab === 'auth' && (
          <div className="folder-scroll">
            <AuthEditor value={edit.auth} onChange={(auth) => set({ auth })} tokenPath={`${rel}/`} />
          </div>
        )}
        {tab === 'scripts' && (
          <div className="folder-scripts">
            <p className="settings-note">{t('Выполняются для каждого запроса в папке: после скриптов коллекции и до скриптов запроса.')}</p>
            <ScriptEditors scripts={edit.scripts} onChange={(scripts) => set({ scripts })} />
          </div>
        )}
      </div>
    </div>
  );
}
