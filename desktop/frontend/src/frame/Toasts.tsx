import clsx from 'clsx';
import { X } from 'lucide-react';
import { useApp } from '../core/store';
import { t } from '../i18n';
import { IconButton } from './controls';

export function Toasts() {
  const toasts = useApp((s) => s.toasts);
  const dismiss = useApp((s) => s.dismissToast);
  return (
    <div className="toasts">
      {toasts.map((toast) => (
        <div key={toast.id} className={clsx('toast', toast.kind === 'error' && 'toast-error')} role={toast.kind === 'error' ? 'alert' : 'status'}>
          <div className="toast-text">{toast.text}</div>
          <IconButton title={t('Закрыть')} height={24} onClick={() => dismiss(toast.id)}>
            <X size={14} />
          </IconButton>
        </div>
      ))}
    </div>
  );
}
