import { useEffect, useState } from 'react';
import { FileDown, FolderOpen, FolderPlus, GitBranch, Play, Upload, X } from 'lucide-react';
import { AppApi as api } from '../core/api';
import { AppStore, useApp } from '../core/store';
import { t } from '../i18n';
import { openImport } from '../sidebar/operations';
import { Button, IconButton, Keys, SectionHeading } from './controls';

let initialPicked = false;

/** Once per page life: the folder given on the command line, else the most recent collection. */
async function pickInitialCollection(): Promise<void> {
  const store = AppStore.getState();
  let folder = '';
  try {
    folder = await api.initialCollection();
  } catch {
    folder = '';
  }
  if (folder) {
    await store.openCollectionPath(folder, false);
    return;
  }
  try {
    const recent = (await api.getConfig()).recent ?? [];
    if (recent[0]) await store.openCollectionPath(recent[0], false, true);
  } catch {
    // Nothing to open.
  }
}

function lastPart(path: string): { name: string; parent: string } {
  const trimmed = path.replace(/\/+$/, '');
  const cut = trimmed.lastIndexOf('/');
  return cut < 0 ? { name: trimmed, parent: '' } : { name: trimmed.slice(cut + 1), parent: trimmed.slice(0, cut) || '/' };
}

export function Welcome() {
  const fail = useApp((s) => s.fail);
  const setInfo = useApp((s) => s.setInfo);
  const openDialog = useApp((s) => s.openDialog);
  const openCollectionPath = useApp((s) => s.openCollectionPath);
  const [version, setVersion] = useState('');
  const [recent, setRecent] = useState<string[]>([]);

  useEffect(() => {
    const read = () => {
      api.getConfig().then(
        (config) => setRecent(config.recent ?? []),
        () => setRecent([]),
      );
    };
    read();
    api.appInfo().then((info) => setVersion(info.version), () => {});
    window.addEventListener('corvane:recent', read);
    if (!initialPicked) {
      initialPicked = true;
      void pickInitialCollection();
    }
    return () => window.removeEventListener('corvane:recent', read);
  }, []);

  const openFolder = async () => {
    try {
      const folder = await api.pickDirectory(t('Открыть коллекцию'));
      if (folder) await openCollectionPath(folder, false);
    } catch (err) {
      fail(err);
    }
  };

  const newCollection = async () => {
    let dir = '';
    try {
      dir = (await api.getConfig()).baseDir;
    } catch (err) {
      fail(err);
      return;
    }
    openDialog({
      kind: 'prompt',
      title: t('Новая коллекция'),
      label: t('Название'),
      okLabel: t('Создать'),
      hint: t('Будет создана в папке {dir}. Папку для новых коллекций можно сменить в настройках.', { dir }),
      ok: (name) => {
        api.newCollection(name).then(setInfo, fail);
      },
    });
  };

  const openDemo = () => {
    api.openDemo().then(setInfo, fail);
  };

  const removeRecent = (folder: string) => {
    api.removeRecent(folder).then((list) => setRecent(list ?? []), fail);
  };

  return (
    <div className="welcome">
      <div className="welcome-inner">
        <header className="welcome-header">
          <div className="welcome-logo" aria-hidden>
            <svg viewBox="0 0 32 32" width="40" height="40">
              <path d="M6 22 L16 6 L26 22" fill="none" stroke="currentColor" strokeWidth="3" strokeLinecap="round" strokeLinejoin="round" />
              <circle cx="16" cy="24" r="3" fill="currentColor" />
            </svg>
          </div>
          <div>
            <h1>
              Corvane {version && <span className="welcome-version">v{version}</span>}
            </h1>
            <div className="welcome-tagline">{t('API-клиент с коллекциями в Git')}</div>
          </div>
        </header>

        <div className="welcome-cards">
          <button type="button" className="welcome-card" onClick={() => openDialog({ kind: 'clone' })}>
            <GitBranch size={20} />
            <span className="welcome-card-title">{t('Клонировать')}</span>
            <span className="welcome-card-text">{t('Репозиторий команды с готовой коллекцией')}</span>
          </button>
          <button type="button" className="welcome-card" onClick={() => openImport('')}>
            <FileDown size={20} />
            <span className="welcome-card-title">{t('Импортировать')}</span>
            <span className="welcome-card-text">Postman, Insomnia, Bruno, OpenAPI, HAR, cURL</span>
          </button>
          <button type="button" className="welcome-card" onClick={openDemo}>
            <Play size={20} />
            <span className="welcome-card-title">{t('Попробовать демо')}</span>
            <span className="welcome-card-text">{t('Готовая коллекция: запросы, тесты, окружения')}</span>
          </button>
        </div>

        <div className="welcome-actions">
          <Button variant="primary" height={32} icon={<FolderOpen size={15} />} onClick={() => void openFolder()}>
            {t('Открыть коллекцию')}
          </Button>
          <Button height={32} icon={<FolderPlus size={15} />} onClick={() => void newCollection()}>
            {t('Новая коллекция')}
          </Button>
        </div>

        <div className="welcome-drop">
          <Upload size={16} />
          {t('Перетащите сюда файл Postman, OpenAPI, Insomnia, HAR или папку коллекции')}
        </div>

        {recent.length > 0 && (
          <section className="welcome-recent">
            <SectionHeading>{t('Недавние')}</SectionHeading>
            <ul>
              {recent.map((folder) => {
                const { name, parent } = lastPart(folder);
                return (
                  <li key={folder}>
                    <button type="button" className="recent-open" title={folder} onClick={() => void openCollectionPath(folder, false)}>
                      <span className="recent-name">{name}</span>
                      <span className="recent-parent">{parent}</span>
                    </button>
                    <IconButton title={t('Убрать из списка')} height={24} onClick={() => removeRecent(folder)}>
                      <X size={14} />
                    </IconButton>
                  </li>
                );
              })}
            </ul>
          </section>
        )}

        <p className="welcome-about">
          {t(
            'Коллекция — это папка в Git-репозитории: один YAML-файл на запрос. Откройте папку склонированного репозитория, создайте новую коллекцию или импортируйте из Postman, Insomnia, Bruno, OpenAPI, HAR или cURL.',
          )}
        </p>
        <div className="welcome-keys">
          {t('Сочетания клавиш')} <Keys keys="F1" />
        </div>
      </div>
    </div>
  );
}
