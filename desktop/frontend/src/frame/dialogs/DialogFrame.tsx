import clsx from 'clsx';
import { createContext, useContext, useEffect, useRef, type ReactNode } from 'react';
import { X } from 'lucide-react';
import { t } from '../../i18n';
import { IconButton } from '../controls';
import { keyName } from '../shortcuts';
import './dialogs.css';

/** Whether the dialog is the top of the stack: only that one darkens the window and takes keys. */
export const DialogSlot = createContext<{ active: boolean }>({ active: true });

export type DialogSize = 'sm' | 'md' | 'lg' | 'xl';

export interface DialogFrameProps {
  title: ReactNode;
  size?: DialogSize;
  /** min(640 px, the window) high. */
  tall?: boolean;
  /** A busy dialog keeps Escape, the backdrop and its close button from closing it. */
  busy?: boolean;
  onClose: () => void;
  footerLeft?: ReactNode;
  footer?: ReactNode;
  className?: string;
  children?: ReactNode;
}

const focusable =
  'button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), a[href], [tabindex]:not([tabindex="-1"]), .cm-content';

function visibleFocusable(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(focusable)].filter((el) => el.offsetParent !== null || el.getClientRects().length > 0);
}

export function DialogFrame({ title, size = 'sm', tall, busy, onClose, footerLeft, footer, className, children }: DialogFrameProps) {
  const { active } = useContext(DialogSlot);
  const box = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const state = useRef({ busy, onClose });
  state.current = { busy, onClose };

  useEffect(() => {
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const el = box.current!;
    if (!el.contains(document.activeElement)) {
      const target = el.querySelector<HTMLElement>('[data-autofocus]') ?? (body.current && visibleFocusable(body.current)[0]) ?? el;
      target.focus();
    }
    return () => {
      if (previous?.isConnected) previous.focus();
    };
  }, []);

  useEffect(() => {
    if (!active) return;
    const onKey = (e: KeyboardEvent) => {
      const el = box.current;
      if (!el) return;
      if (e.key === 'Escape') {
        if (e.defaultPrevented || state.current.busy) return;
        e.preventDefault();
        state.current.onClose();
      } else if (keyName(e.code, e.key) === 'tab') {
        const items = visibleFocusable(el);
        if (items.length === 0) return;
        e.preventDefault();
        const index = items.indexOf(document.activeElement as HTMLElement);
        const inside = el.contains(document.activeElement);
        let next: number;
        if (!inside || index < 0) next = e.shiftKey ? items.length - 1 : 0;
        else next = (index + (e.shiftKey ? -1 : 1) + items.length) % items.length;
        items[next].focus();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active]);

  return (
    <div
      className={clsx('dialog-layer', active && 'active')}
      onMouseDown={(e) => {
        if (active && e.target === e.currentTarget && !state.current.busy) state.current.onClose();
      }}
    >
      <div
        ref={box}
        role="dialog"
        aria-modal={active}
        aria-label={typeof title === 'string' ? title : undefined}
        tabIndex={-1}
        className={clsx('dialog', `dialog-${size}`, tall && 'dialog-tall', className)}
      >
        <div className="dialog-header">
          <div className="dialog-title">{title}</div>
          <IconButton title={t('Закрыть')} onClick={onClose} disabled={busy} height={28}>
            <X size={16} />
          </IconButton>
        </div>
        <div ref={body} className="dialog-body">
          {children}
        </div>
        {(footer || footerLeft) && (
          <div className="dialog-footer">
            <div className="dialog-footer-left">{footerLeft}</div>
            <div className="dialog-footer-right">{footer}</div>
          </div>
        )}
      </div>
    </div>
  );
}
