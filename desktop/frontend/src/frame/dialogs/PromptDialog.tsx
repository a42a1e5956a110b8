import { useEffect, useRef, useState } from 'react';
import { t } from '../../i18n';
import { Button, Field } from '../controls';
import type { DialogProps } from '../registry';
import { DialogFrame } from './DialogFrame';

export function PromptDialog({ dialog, close }: DialogProps<'prompt'>) {
  const [text, setText] = useState(dialog.value ?? '');
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.select(), []);
  const value = text.trim();
  const submit = () => {
    if (value === '') return;
    close();
    dialog.ok(value);
  };
  return (
    <DialogFrame
      title={dialog.title}
      onClose={close}
      footer={
        <>
          <Button onClick={close}>{t('Отмена')}</Button>
          <Button variant="primary" disabled={value === ''} onClick={submit}>
            {dialog.okLabel ?? t('Сохранить')}
          </Button>
        </>
      }
    >
      <form
        className="prompt-form"
        onSubmit={(e) => {
          e.preventDefault();
          submit();
        }}
      >
        {dialog.label && <label htmlFor={`prompt-${dialog.key}`}>{dialog.label}</label>}
        <Field id={`prompt-${dialog.key}`} ref={input} data-autofocus value={text} onChange={(e) => setText(e.target.value)} />
        {dialog.hint && <div className="hint">{dialog.hint}</div>}
      </form>
    </DialogFrame>
  );
}
