import { AppApi } from '../core/api';
import { chooseLanguage } from '../core/language';
import { useApp } from '../core/store';
import { LanguageStore, t } from '../i18n';
import { FormRow, Select } from './controls';

// Each language is offered by its own name, the same in every interface language.
const names: [string, string][] = [
  ['ru', 'Русский'],
  ['en', 'English'],
  ['ky', 'Кыргызча'],
];

/** The language row of the program settings; also offered by the settings' stand-in. */
export function LanguageChoice({ value, onChange }: { value?: string; onChange?: (value: string) => void }) {
  const lang = LanguageStore((s) => s.lang);
  const fail = useApp((s) => s.fail);
  return (
    <FormRow label={t('Язык')} hint={t('Интерфейс переключается сразу.')}>
      <Select
        aria-label={t('Язык')}
        value={value ?? lang}
        onChange={(e) => {
          const next = e.target.value;
          onChange?.(next);
          chooseLanguage(AppApi, next).catch(fail);
        }}
      >
        <option value="">{t('Как в системе')}</option>
        {names.map(([code, name]) => (
          <option key={code} value={code}>
            {name}
          </option>
        ))}
      </Select>
    </FormRow>
  );
}
