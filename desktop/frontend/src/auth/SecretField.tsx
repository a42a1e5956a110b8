import './auth.css';
// A one-line field for a secret: hidden as a password field unless the user reveals it or the
// whole value is one {{variable}}.

import { Eye, EyeOff } from 'lucide-react';
import { useState, type InputHTMLAttributes } from 'react';
import { Field, IconButton } from '../frame/controls';
import { t } from '../i18n';
import { isLoneVariable } from './secret';

export interface SecretFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'type'> {
  value: string;
  onChange: (value: string) => void;
  height?: number;
}

export function SecretField({ value, onChange, height = 32, className, ...rest }: SecretFieldProps) {
  const [revealed, setRevealed] = useState(false);
  const variable = isLoneVariable(value);
  const hidden = !revealed && !variable;
  const canReveal = value !== '' && !variable;
  return (
    <div className="secret-field">
      <Field
        {...rest}
        className={className}
        height={height}
        type={hidden ? 'password' : 'text'}
        value={value}
        onChange={(e) => onChange(e.target.value)}
      />
      {canReveal && (
        <IconButton title={revealed ? t('Скрыть') : t('Показать')} height={24} className="secret-toggle" onClick={() => setRevealed(!revealed)}>
          {revealed ? <EyeOff size={14} /> : <Eye size={14} />}
        </IconButton>
      )}
    </div>
  );
}
