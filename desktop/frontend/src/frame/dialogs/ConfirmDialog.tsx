import { t } from '../../i18n';
import { Button } from '../controls';
import type { DialogProps } from '../registry';
import { DialogFrame } from './DialogFrame';

export function ConfirmDialog({ dialog, close }: DialogProps<'confirm'>) {
  const cancel = () => {
    close();
    dialog.cancel?.();
  };
  const ok = () => {
    close();
    dialog.ok?.();
  };
  const alt = dialog.alt;
  return (
    <DialogFrame
      title={dialog.title}
      onClose={cancel}
      footerLeft={
        alt && (
          <Button
            onClick={() => {
              close();
              alt.onClick();
            }}
          >
            {alt.label}
          </Button>
        )
      }
      footer={
        <>
          <Button onClick={cancel} data-autofocus={dialog.danger ? true : undefined}>
            {t('Отмена')}
          </Button>
          <Button variant={dialog.danger ? 'danger' : 'primary'} onClick={ok} data-autofocus={dialog.danger ? undefined : true}>
            {dialog.okLabel ?? (dialog.danger ? t('Удалить') : t('Продолжить'))}
          </Button>
        </>
      }
    >
      <div className="confirm-message">{dialog.message}</div>
    </DialogFrame>
  );
}
