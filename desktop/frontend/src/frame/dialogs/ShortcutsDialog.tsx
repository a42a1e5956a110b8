import { t } from '../../i18n';
import { Keys, SectionHeading } from '../controls';
import type { DialogProps } from '../registry';
import { shortcuts } from '../shortcuts';
import { DialogFrame } from './DialogFrame';

export function ShortcutsDialog({ close }: DialogProps<'shortcuts'>) {
  return (
    <DialogFrame title={t('Сочетания клавиш')} size="lg" onClose={close}>
      <div className="shortcut-groups">
        {shortcuts.map((group) => (
          <section key={group.group}>
            <SectionHeading>{t(group.group)}</SectionHeading>
            <table>
              <tbody>
                {group.items.map((item) => (
                  <tr key={item.action + item.keys}>
                    <td>{t(item.action)}</td>
                    <td>
                      <Keys keys={item.keys} />
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </section>
        ))}
      </div>
    </DialogFrame>
  );
}
