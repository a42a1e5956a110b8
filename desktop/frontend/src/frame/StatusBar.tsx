import { Bot, CircleDot, GitBranch, Keyboard, Settings, SquareTerminal } from 'lucide-react';
import { useApp } from '../core/store';
import { NetConsoleStore } from '../console/store';
import { t } from '../i18n';
import { shortcutLabel } from '../i18n/format';
import { envColor } from './envColors';
import { registry } from './registry';

export function unseenLabel(count: number): string {
  return count > 99 ? '99+' : String(count);
}

export function StatusBar() {
  const git = useApp((s) => s.git);
  const gitBusy = useApp((s) => s.gitBusy);
  const info = useApp((s) => s.info);
  const openDialog = useApp((s) => s.openDialog);
  const setSidebarView = useApp((s) => s.setSidebarView);
  const unseen = NetConsoleStore((s) => s.unseen);
  const consoleOpen = NetConsoleStore((s) => s.open);
  const toggleConsole = NetConsoleStore((s) => s.toggle);
  const status = git?.status ?? null;
  const env = info?.environments?.find((e) => e.fileName === info.activeEnv);

  return (
    <footer className="status-bar">
      {status && (
        <button type="button" className="status-item" title={t('Открыть панель Git')} onClick={() => setSidebarView('git')}>
          <GitBranch size={13} />
          <span className="status-branch">{status.detached ? t('(без ветки)') : status.branch}</span>
          {status.merging && <span className="status-warn">{t('слияние')}</span>}
          {status.ahead > 0 && <span title={t('Коммитов не отправлено')}>↑{status.ahead}</span>}
          {status.behind > 0 && <span title={t('Новых коммитов на сервере')}>↓{status.behind}</span>}
          {status.changes.length > 0 && (
            <span title={t('Изменённых файлов')}>
              ● {status.changes.length}
            </span>
          )}
        </button>
      )}
      {gitBusy && <span className="status-item status-busy">{gitBusy}…</span>}
      {registry.statusItems.map((Item, i) => (
        <Item key={i} />
      ))}
      {env && (
        <button type="button" className="status-item" onClick={() => openDialog({ kind: 'envs' })}>
          <CircleDot size={12} style={{ color: envColor(env.color) }} />
          <span>{t('Окружение')}</span>
          <span style={{ color: envColor(env.color) }}>{env.name}</span>
        </button>
      )}
      {info && (
        <span className="status-item status-path" title={info.path}>
          {info.path}
        </span>
      )}
      <span className="status-spacer" />
      <button
        type="button"
        className={`status-item${consoleOpen ? ' on' : ''}`}
        title={`${t('Консоль: сетевые обмены')} (${shortcutLabel('Mod+J')})`}
        onClick={() => toggleConsole()}
      >
        <SquareTerminal size={13} />
        <span>{t('Консоль')}</span>
        {unseen > 0 && <span className="status-count">{unseenLabel(unseen)}</span>}
      </button>
      {info && (
        <button type="button" className="status-item" onClick={() => openDialog({ kind: 'agents' })}>
          <Bot size={13} />
          <span>{t('ИИ-агенты')}</span>
        </button>
      )}
      <button
        type="button"
        className="status-item status-icon"
        title={`${t('Сочетания клавиш')} (F1)`}
        aria-label={t('Сочетания клавиш')}
        onClick={() => openDialog({ kind: 'shortcuts' })}
      >
        <Keyboard size={14} />
      </button>
      <button
        type="button"
        className="status-item status-icon"
        title={`${t('Настройки')} (${shortcutLabel('Mod+,')})`}
        aria-label={t('Настройки')}
        onClick={() => openDialog({ kind: 'appSettings' })}
      >
        <Settings size={14} />
      </button>
    </footer>
  );
}
