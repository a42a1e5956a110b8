// A password field with a show and hide button, for tokens and passwords.

import { forwardRef, useState } from 'react';
import { Eye, EyeOff } from 'lucide-react';
import { t } from '../i18n';
import { Field, IconButton, type FieldProps } from '../frame/controls';

export const SecretInput = forwardRef<HTMLInputElement, FieldProps>(function SecretInput(props, ref) {
  const [shown, setShown] = useState(false);
  return (
    <div className="git-secret">
      <Field ref={ref} {...props} type={shown ? 'text' : 'password'} />
      <IconButton title={shown ? t('Скрыть') : t('Показать')} height={28} type="button" onClick={() => setShown(!shown)}>
        {shown ? <EyeOff size={14} /> : <Eye size={14} />}
      </IconButton>
    </div>
  );
});
