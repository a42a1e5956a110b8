// The parts the runner, mock server, scenario and load test views have in common.

import type { ReactNode } from 'react';
import { Play, Square, X } from 'lucide-react';
import { useApp } from '../core/store';
import { t } from '../i18n';
import { Button, IconButton, Select } from '../frame/controls';

/** "No environment" and the collection's environments, by file name. */
export function EnvironmentField({
  value,
  onChange,
  disabled,
  label,
  className = 'wide',
}: {
  value: string;
  onChange: (file: string) => void;
  disabled?: boolean;
  label?: string;
  className?: string;
}) {
  const envs = useApp((s) => s.info?.environments ?? null) ?? [];
  return (
    <label className={`tool-field ${className}`}>
      <span className="tool-label">{label ?? t('Окружение')}</span>
      <Select height={28} value={value} disabled={disabled} onChange={(e) => onChange(e.target.value)}>
        <option value="">{t('Без окружения')}</option>
        {envs.map((env) => (
          <option key={env.fileName} value={env.fileName}>
            {env.name}
          </option>
        ))}
      </Select>
    </label>
  );
}

/** "Stop" while this view's run goes; otherwise "Run", or "Run Again" once results are shown. */
export function RunButton({
  runningHere,
  again,
  disabled,
  busyTitle,
  onRun,
  onStop,
}: {
  runningHere: boolean;
  again: boolean;
  disabled: boolean;
  /** Why the button waits, when another run holds it back. */
  busyTitle?: string;
  onRun: () => void;
  onStop: () => void;
}) {
  if (runningHere) {
    return (
      <Button variant="danger" icon={<Square size={13} />} onClick={onStop}>
        {t('Остановить')}
      </Button>
    );
  }
  return (
    <Button variant="primary" icon={<Play size={13} />} disabled={disabled} title={busyTitle} onClick={onRun}>
      {again ? t('Запустить снова') : t('Запустить')}
    </Button>
  );
}

/** A view's header: its title block, optional tools, and the close button (Escape does the same). */
export function ToolHeader({ children, tools }: { children: ReactNode; tools?: ReactNode }) {
  const setView = useApp((s) => s.setView);
  return (
    <header className="tool-header">
      <div className="tool-heading-block">{children}</div>
      {tools}
      <IconButton title={t('Закрыть (Esc)')} onClick={() => setView(null)}>
        <X size={16} />
      </IconButton>
    </header>
  );
}
