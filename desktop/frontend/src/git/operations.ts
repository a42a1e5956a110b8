// Every Git operation the panel, its dialogs and views start, as data: the busy label, the toast
// after success and whether open tabs are offered for saving first. They all run through
// `gitOp`, one at a time.

import { AppApi as api } from '../core/api';
import { AppStore, dirtyTabs } from '../core/store';
import { k, t } from '../i18n';
import { pullDecision, pushDecision } from './rules';

export interface Operation {
  label: string;
  toast?: string;
  save: boolean;
}

export const ops = {
  init: { label: k('Создание репозитория'), toast: k('Репозиторий создан'), save: false },
  fetch: { label: k('Проверка сервера'), save: false },
  pull: { label: k('Получение изменений'), toast: k('Ветка обновлена'), save: true },
  push: { label: k('Отправка'), toast: k('Изменения отправлены'), save: false },
  pushTo: { label: k('Отправка в {name}'), toast: k('Изменения отправлены в {name}'), save: false },
  pushAll: {
    label: k('Отправка во все удалённые репозитории'),
    toast: k('Изменения отправлены во все удалённые репозитории'),
    save: false,
  },
  checkout: { label: k('Переключение ветки'), save: true },
  stashAndCheckout: {
    label: k('Переключение ветки'),
    toast: k('Изменения отложены — их можно вернуть в меню «⋯» раздела изменений'),
    save: true,
  },
  deleteBranch: { label: k('Удаление ветки'), toast: k('Ветка удалена'), save: false },
  discard: { label: k('Отмена изменений'), save: false },
  discardAll: { label: k('Отмена изменений'), toast: k('Изменения отменены'), save: false },
  stash: { label: k('Откладывание'), toast: k('Изменения отложены'), save: true },
  stashPop: { label: k('Возврат отложенных'), toast: k('Изменения возвращены'), save: true },
  commit: { label: k('Коммит'), toast: k('Закоммичено'), save: true },
  commitAndPush: { label: k('Коммит и отправка'), toast: k('Закоммичено и отправлено'), save: true },
  continueMerge: { label: k('Завершение слияния'), toast: k('Слияние завершено'), save: true },
  abortMerge: { label: k('Отмена слияния'), toast: k('Слияние отменено'), save: false },
  updateFrom: { label: k('Слияние «{from}» в «{branch}»'), toast: k('«{from}» слита в «{branch}»'), save: false },
  // Its toast depends on whether the merge stopped with conflicts.
  mergeInto: { label: k('Слияние в «{target}»'), save: true },
  createBranch: { label: k('Создание ветки'), toast: k('Ветка «{name}» создана'), save: false },
  connect: {
    label: k('Подключение к серверу'),
    toast: k('Репозиторий подключён — закоммитьте изменения и отправьте их на сервер'),
    save: false,
  },
  saveRemote: { label: k('Сохранение {name}'), save: false },
  removeRemote: { label: k('Удаление {name}'), toast: k('Удалённый репозиторий {name} удалён'), save: false },
  addRemote: { label: k('Подключение {name}'), toast: k('Удалённый репозиторий {name} добавлен'), save: false },
  resolve: { label: k('Разрешение конфликта'), save: false },
} satisfies Record<string, Operation>;

type Values = Record<string, string | number>;

/** Runs one operation through `gitOp`; true when it succeeded. */
export function run(op: Operation, operation: () => Promise<unknown>, values?: Values): Promise<boolean> {
  return AppStore.getState().gitOp(t(op.label, values), operation, op.toast ? t(op.toast, values) : undefined, { save: op.save });
}

export const pull = () => run(ops.pull, () => api.git.pull());
export const push = () => run(ops.push, () => api.git.push());

export const COMMIT_FIELD_ID = 'commit-message';

// The three Git commands of the keyboard.

export function commitMessageCommand(): void {
  const s = AppStore.getState();
  s.setSidebarView('git');
  const changes = s.git?.status?.changes.length ?? 0;
  if (changes === 0) {
    s.toast(dirtyTabs(s).length > 0 ? t('Сохраните вкладки — несохранённые правки ещё не видны Git') : t('Нет изменений для коммита'));
  }
  setTimeout(() => document.getElementById(COMMIT_FIELD_ID)?.focus(), 50);
}

export function pushCommand(): void {
  const s = AppStore.getState();
  switch (pushDecision(s.git)) {
    case 'noRepo':
      s.toast(t('Коллекция не в Git-репозитории'), 'error');
      break;
    case 'noRemote':
      s.setSidebarView('git');
      s.openDialog({ kind: 'remote' });
      break;
    case 'nothing':
      s.toast(t('Нечего отправлять: все коммиты уже на сервере'));
      break;
    case 'push':
      void push();
      break;
  }
}

export function pullCommand(): void {
  const s = AppStore.getState();
  switch (pullDecision(s.git)) {
    case 'noRepo':
      s.toast(t('Коллекция не в Git-репозитории'), 'error');
      break;
    case 'merging':
      s.toast(t('Сначала завершите или отмените слияние'), 'error');
      break;
    case 'unpublished':
      s.toast(t('Ветка не связана с сервером — сначала опубликуйте её'), 'error');
      break;
    case 'pull':
      void pull();
      break;
  }
}
