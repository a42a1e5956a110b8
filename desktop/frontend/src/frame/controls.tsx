// The common controls every view uses.

import clsx from 'clsx';
import { forwardRef, type ButtonHTMLAttributes, type InputHTMLAttributes, type ReactNode, type SelectHTMLAttributes } from 'react';
import { LoaderCircle } from 'lucide-react';
import { shortcutLabel } from '../i18n/format';
import './controls.css';

type Variant = 'default' | 'primary' | 'danger' | 'ghost';
type Height = 32 | 28 | 24;

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: Variant;
  height?: Height;
  busy?: boolean;
  icon?: ReactNode;
}

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = 'default', height = 28, busy, icon, className, children, disabled, type = 'button', ...rest },
  ref,
) {
  return (
    <button
      ref={ref}
      type={type}
      className={clsx('btn', `btn-${variant}`, `h${height}`, className)}
      disabled={disabled || busy}
      {...rest}
    >
      {busy ? <Spinner /> : icon}
      {children}
    </button>
  );
});

export interface IconButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  /** Also the accessible name. */
  title: string;
  height?: Height;
  active?: boolean;
}

export const IconButton = forwardRef<HTMLButtonElement, IconButtonProps>(function IconButton(
  { title, height = 28, active, className, children, type = 'button', ...rest },
  ref,
) {
  return (
    <button
      ref={ref}
      type={type}
      title={title}
      aria-label={title}
      className={clsx('icon-btn', `h${height}`, active && 'active', className)}
      {...rest}
    >
      {children}
    </button>
  );
});

export function Spinner({ size = 14 }: { size?: number }) {
  return <LoaderCircle className="spinner" size={size} aria-hidden />;
}

export interface FieldProps extends InputHTMLAttributes<HTMLInputElement> {
  height?: number;
}

export const Field = forwardRef<HTMLInputElement, FieldProps>(function Field({ height = 32, className, style, ...rest }, ref) {
  return (
    <input
      ref={ref}
      className={clsx('field', className)}
      style={{ height, ...style }}
      spellCheck={false}
      autoComplete="off"
      autoCorrect="off"
      autoCapitalize="off"
      {...rest}
    />
  );
});

export interface SelectProps extends SelectHTMLAttributes<HTMLSelectElement> {
  height?: number;
}

export function Select({ height = 32, className, style, children, ...rest }: SelectProps) {
  return (
    <select className={clsx('field select', className)} style={{ height, ...style }} {...rest}>
      {children}
    </select>
  );
}

export function Checkbox({
  checked,
  onChange,
  label,
  hint,
  disabled,
}: {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label?: ReactNode;
  hint?: ReactNode;
  disabled?: boolean;
}) {
  return (
    <label className={clsx('checkbox', disabled && 'disabled')}>
      <input type="checkbox" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
      {(label || hint) && (
        <span>
          {label && <span className="checkbox-label">{label}</span>}
          {hint && <span className="hint">{hint}</span>}
        </span>
      )}
    </label>
  );
}

export function FormRow({ label, hint, children }: { label: ReactNode; hint?: ReactNode; children: ReactNode }) {
  return (
    <div className="form-row">
      <div className="form-label">{label}</div>
      <div className="form-value">
        {children}
        {hint && <div className="hint">{hint}</div>}
      </div>
    </div>
  );
}

export function SectionHeading({ children, tools }: { children: ReactNode; tools?: ReactNode }) {
  return (
    <div className="section-heading">
      <span>{children}</span>
      {tools && <span className="section-tools">{tools}</span>}
    </div>
  );
}

export function Alert({ title, children, tone = 'info' }: { title?: ReactNode; children?: ReactNode; tone?: 'info' | 'error' | 'warn' }) {
  return (
    <div className={clsx('alert', `alert-${tone}`)} role={tone === 'error' ? 'alert' : undefined}>
      {title && <div className="alert-title">{title}</div>}
      {children}
    </div>
  );
}

export function EmptyBlock({ icon, title, text, action }: { icon?: ReactNode; title: ReactNode; text?: ReactNode; action?: ReactNode }) {
  return (
    <div className="empty-block">
      {icon && <div className="empty-icon">{icon}</div>}
      <div className="empty-title">{title}</div>
      {text && <div className="empty-text">{text}</div>}
      {action && <div className="empty-action">{action}</div>}
    </div>
  );
}

/** Key labels of a shortcut written with `Mod` ("Mod+Shift+S"). */
export function Keys({ keys }: { keys: string }) {
  return (
    <span className="keys">
      {shortcutLabel(keys)
        .split('+')
        .map((part, i) => (
          <kbd key={i}>{part}</kbd>
        ))}
    </span>
  );
}

export interface TabItem {
  id: string;
  label: ReactNode;
  badge?: ReactNode;
}

export function TabStrip({
  tabs,
  value,
  onChange,
  right,
  className,
}: {
  tabs: TabItem[];
  value: string;
  onChange: (id: string) => void;
  right?: ReactNode;
  className?: string;
}) {
  return (
    <div className={clsx('tab-strip', className)} role="tablist">
      {tabs.map((tab) => (
        <button
          key={tab.id}
          type="button"
          role="tab"
          aria-selected={tab.id === value}
          className={clsx('tab-strip-tab', tab.id === value && 'active')}
          onClick={() => onChange(tab.id)}
        >
          {tab.label}
          {tab.badge}
        </button>
      ))}
      {right && <div className="tab-strip-right">{right}</div>}
    </div>
  );
}

export function CountBadge({ count, tone = 'muted', title }: { count: number | string; tone?: 'accent' | 'muted' | 'ok' | 'bad' | 'warn'; title?: string }) {
  if (count === 0 || count === '') return null;
  return (
    <span className={clsx('count-badge', `tone-${tone}`)} title={title}>
      {count}
    </span>
  );
}

export function Dot({ color, title }: { color?: string; title?: string }) {
  return <span className="dot" style={color ? { background: color } : undefined} title={title} aria-label={title} />;
}
