import { t } from '../i18n';
import { Button } from '../frame/controls';

/** The footer of the Git dialogs: Cancel and the dialog's action. */
export function DialogButtons({ label, ready, busy, cancel, ok }: { label: string; ready: boolean; busy?: boolean; cancel: () => void; ok: () => void }) {
  return (
    <>
      <Button onClick={cancel} disabled={busy}>
        {t('Отмена')}
      </Button>
      <Button variant="primary" disabled={!ready} busy={busy} onClick={ok}>
        {label}
      </Button>
    </>
  );
}
