import { FilePlus2, MousePointerClick } from 'lucide-react';
import { useApp } from '../core/store';
import { k, t } from '../i18n';
import { Button, Keys } from './controls';

const hints: [string, string][] = [
  [k('Новый запрос'), 'Mod+N'],
  [k('Найти запрос'), 'Mod+P'],
  [k('Отправить'), 'Mod+Enter'],
  [k('Сохранить'), 'Mod+S'],
  [k('Окружения'), 'Mod+E'],
  [k('Все сочетания клавиш'), 'F1'],
];

export function EmptyState() {
  const openDialog = useApp((s) => s.openDialog);
  return (
    <div className="empty-state">
      <MousePointerClick size={36} className="empty-state-icon" />
      <h2>{t('Откройте запрос слева или создайте новый')}</h2>
      <Button variant="primary" height={32} icon={<FilePlus2 size={15} />} onClick={() => openDialog({ kind: 'newRequest', folder: '' })}>
        {t('Новый запрос')}
      </Button>
      <table className="empty-state-keys">
        <tbody>
          {hints.map(([label, keys]) => (
            <tr key={label}>
              <td>{t(label)}</td>
              <td>
                <Keys keys={keys} />
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
