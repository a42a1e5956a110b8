import { TriangleAlert } from 'lucide-react';
import { useApp } from '../core/store';
import type { Request } from '../core/types';
import { t } from '../i18n';
import { knownVariables, undefinedNames } from './variables';

/** The names a draft uses that no environment, folder, collection or own script defines. */
export function UndefinedVariablesWarning({ draft }: { draft: Request }) {
  const info = useApp((s) => s.info);
  const active = useApp((s) => s.active);
  const names = undefinedNames(draft, knownVariables(info, active));
  if (names.length === 0) return null;
  return (
    <div
      className="undefined-vars"
      title={t(
        'Эти переменные не заданы в окружении, папках и коллекции — в запрос уйдёт текст {{имя}} как есть. Если их задаёт скрипт папки или коллекции, предупреждение можно игнорировать.',
      )}
    >
      <TriangleAlert size={13} />
      <span>{t('Не определены:')}</span>
      <code>{names.map((n) => `{{${n}}}`).join('  ')}</code>
    </div>
  );
}
