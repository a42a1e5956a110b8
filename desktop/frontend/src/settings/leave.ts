import { AppStore } from '../core/store';
import { t } from '../i18n';

/** Runs `then` at once when nothing is unsaved; else asks first: save (and go on only if that worked) or drop the edits. */
export function leaveAsking(dirty: boolean, save: () => Promise<boolean>, then: () => void, message = t('Сохранить изменения перед закрытием?')) {
  if (!dirty) {
    then();
    return;
  }
  AppStore.getState().openDialog({
    kind: 'confirm',
    title: t('Несохранённые изменения'),
    message,
    okLabel: t('Сохранить'),
    ok: () => void save().then((saved) => saved && then()),
    alt: { label: t('Не сохранять'), onClick: then },
  });
}
