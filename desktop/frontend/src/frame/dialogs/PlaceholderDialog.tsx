import { t } from '../../i18n';
import type { DialogProps } from '../registry';
import { DialogFrame } from './DialogFrame';
import { LanguageChoice } from '../LanguageChoice';

// Stands in for a dialog kind whose area has not registered its dialog yet; shows the record's
// plain properties so that the call that opened it can be seen. The program settings' stand-in
// keeps their language row, the only way to switch the language until they land.
export function PlaceholderDialog({ dialog, close }: DialogProps) {
  const fields = Object.entries(dialog).filter(([key, value]) => key !== 'key' && typeof value !== 'function' && value !== undefined);
  return (
    <DialogFrame title={t('Этот раздел ещё не готов')} onClose={close}>
      {dialog.kind === 'appSettings' && <LanguageChoice />}
      <dl className="placeholder-fields" data-dialog-kind={dialog.kind}>
        {fields.map(([key, value]) => (
          <div key={key}>
            <dt>{key}</dt>
            <dd data-field={key}>{typeof value === 'object' ? JSON.stringify(value).slice(0, 200) : String(value)}</dd>
          </div>
        ))}
      </dl>
    </DialogFrame>
  );
}
