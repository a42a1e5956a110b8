import { useState } from 'react';
import { Sparkles, X } from 'lucide-react';
import { AppApi as api } from '../core/api';
import { useApp } from '../core/store';
import { t } from '../i18n';
import { Button, IconButton } from './controls';
import { UpdateStore } from './update';

export function UpdateBanner() {
  const info = UpdateStore((s) => s.info);
  const hidden = UpdateStore((s) => s.hidden);
  const fail = useApp((s) => s.fail);
  const [busy, setBusy] = useState(false);
  if (!info?.available || hidden) return null;
  const hide = () => UpdateStore.setState({ hidden: true });
  const install = async () => {
    setBusy(true);
    try {
      await api.installUpdate(false);
      hide();
    } catch (err) {
      fail(err);
    } finally {
      setBusy(false);
    }
  };
  return (
    <aside className="update-banner" role="status">
      <div className="update-head">
        <Sparkles size={15} className="update-icon" />
        <div className="update-title">{t('Доступна версия {version}', { version: info.version })}</div>
        <IconButton title={t('Позже')} height={24} onClick={hide}>
          <X size={14} />
        </IconButton>
      </div>
      <div className="update-current">{t('Сейчас установлена {version}', { version: info.current })}</div>
      {info.notes && <div className="update-notes">{info.notes}</div>}
      <Button variant="primary" height={28} busy={busy} onClick={() => void install()}>
        {t('Открыть страницу загрузки')}
      </Button>
    </aside>
  );
}
