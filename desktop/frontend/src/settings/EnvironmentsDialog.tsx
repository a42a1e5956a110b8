// The collection's environments: the list, one editor on a copy of the selected environment, and
// the comparison of the saved ones. Leaving an environment with unsaved edits asks first; a text
// file dropped on the dialog adds its variables to the edited environment (or a new one).

import clsx from 'clsx';
import { useEffect, useRef, useState } from 'react';
import { Check, Columns3, Copy, Layers, Plus, Trash2 } from 'lucide-react';
import { AppApi as api } from '../core/api';
import { AppStore, useApp } from '../core/store';
import type { CollectionInfo, Environment } from '../core/types';
import { k, t } from '../i18n';
import { Button, Dot, EmptyBlock, Field, FormRow } from '../frame/controls';
import { DialogFrame } from '../frame/dialogs/DialogFrame';
import { envColor } from '../frame/envColors';
import { useFileDropZone, type FileDropDetail } from '../frame/fileDrop';
import type { DialogProps } from '../frame/registry';
import { environmentName, mergeVariables, variablesFromFile } from './envFile';
import { EnvComparison } from './EnvComparison';
import { leaveAsking } from './leave';
import { savedEnvironment } from './saved';
import { onlyInCurrent } from './variables';
import { VariablesTable } from './VariablesTable';
import './settings.css';

type Selection = { kind: 'env'; file: string } | { kind: 'new' } | { kind: 'compare' } | { kind: 'none' };

const colors: { id: string; label: string }[] = [
  { id: '', label: k('Без цвета') },
  { id: 'red', label: k('Красный') },
  { id: 'amber', label: k('Янтарный') },
  { id: 'green', label: k('Зелёный') },
  { id: 'blue', label: k('Синий') },
  { id: 'purple', label: k('Фиолетовый') },
];

const copyOf = (env: Environment): Environment => JSON.parse(JSON.stringify(env));
const snapshot = (env: Environment | null) => (env ? JSON.stringify(env) : '');

function ColorChoice({ value, onChange }: { value: string; onChange: (color: string) => void }) {
  return (
    <div className="env-colors" role="radiogroup" aria-label={t('Цвет метки')}>
      {colors.map((c) => (
        <button
          key={c.id}
          type="button"
          role="radio"
          aria-checked={value === c.id}
          title={t(c.label)}
          aria-label={t(c.label)}
          className={clsx('env-color', value === c.id && 'active', !c.id && 'none')}
          style={c.id ? { background: envColor(c.id) } : undefined}
          onClick={() => onChange(c.id)}
        />
      ))}
    </div>
  );
}

function CurrentNote({ info, env, onReset }: { info: CollectionInfo; env: Environment; onReset: () => void }) {
  const current = info.current?.[`env:${env.fileName}`];
  if (!current || Object.keys(current).length === 0) return null;
  const extra = onlyInCurrent(current, env.variables ?? []);
  return (
    <div className="env-note env-current">
      <div>
        {t('Текущие значения (→) заданы скриптами через pm.environment.set. Они действуют только у вас и не попадают в Git.')}
        {extra.length > 0 && (
          <div className="env-only-current">
            {t('Только в текущих')}: <span className="mono">{extra.join(', ')}</span>
          </div>
        )}
      </div>
      <Button height={24} onClick={onReset}>
        {t('Сбросить')}
      </Button>
    </div>
  );
}

export function EnvironmentsDialog({ close }: DialogProps<'envs'>) {
  const info = useApp((s) => s.info);
  const environments = info?.environments ?? [];
  const active = info?.activeEnv ?? '';

  const first = () => {
    const start = environments.find((e) => e.fileName === active) ?? environments[0];
    return start ? copyOf(start) : null;
  };
  const [selected, setSelected] = useState<Selection>(() => {
    const start = first();
    return start ? { kind: 'env', file: start.fileName } : { kind: 'none' };
  });
  const [edit, setEdit] = useState<Environment | null>(first);
  const [base, setBase] = useState(() => snapshot(edit));
  const [onlyGaps, setOnlyGaps] = useState(false);
  const [backend, setBackend] = useState('');
  const [saving, setSaving] = useState(false);
  const dirty = edit !== null && snapshot(edit) !== base;
  // Answers that come after a question are applied to the state as it is then.
  const state = useRef({ edit, dirty });
  state.current = { edit, dirty };

  useEffect(() => {
    let live = true;
    api.secretsBackend().then(
      (answer) => live && setBackend(answer),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const show = (next: Selection, env: Environment | null, loaded: Environment | null = env) => {
    setSelected(next);
    setEdit(env);
    setBase(snapshot(loaded));
  };
  const showSaved = (env: Environment | undefined) => (env ? show({ kind: 'env', file: env.fileName }, copyOf(env)) : show({ kind: 'none' }, null));

  async function save(): Promise<boolean> {
    const env = state.current.edit;
    if (!env) return false;
    const s = AppStore.getState();
    if (env.name.trim() === '') {
      s.toast(t('Укажите название окружения'), 'error');
      return false;
    }
    const before = s.info?.environments ?? [];
    setSaving(true);
    try {
      const answer = await api.saveEnvironment(env);
      s.setInfo(answer);
      const found = savedEnvironment(before, answer.environments ?? [], env);
      if (found) show({ kind: 'env', file: found.fileName }, copyOf(found));
      s.toast(t('Окружение сохранено'));
      return true;
    } catch (err) {
      s.fail(err);
      return false;
    } finally {
      setSaving(false);
    }
  }

  /** Runs `next` once the edited environment may be left: at once, or after the question. */
  const leave = (next: () => void) =>
    leaveAsking(state.current.dirty, save, next, t('Сохранить изменения в окружении «{name}»?', { name: state.current.edit?.name ?? '' }));

  const savedList = () => AppStore.getState().info?.environments ?? [];
  const select = (file: string) => leave(() => showSaved(savedList().find((e) => e.fileName === file)));
  const fresh = (name: string, from?: Environment): Environment => ({ fileName: '', name, color: from?.color ?? '', variables: from ? copyOf(from).variables ?? [] : [] });
  const newEnvironment = () =>
    leave(() => {
      const env = fresh(t('Новое окружение'));
      show({ kind: 'new' }, env);
    });
  const duplicate = () => {
    if (selected.kind !== 'env') return;
    const file = selected.file;
    leave(() => {
      const source = savedList().find((e) => e.fileName === file);
      if (source) show({ kind: 'new' }, fresh(t('{name} (копия)', { name: source.name }), source));
    });
  };
  const compare = () => leave(() => show({ kind: 'compare' }, null));

  const askDelete = () => {
    if (selected.kind !== 'env' || !edit) return;
    const file = selected.file;
    AppStore.getState().openDialog({
      kind: 'confirm',
      danger: true,
      title: t('Удалить окружение'),
      message: t('Удалить окружение «{name}»? Его секреты тоже будут удалены из хранилища.', { name: savedList().find((e) => e.fileName === file)?.name ?? edit.name }),
      ok: async () => {
        const s = AppStore.getState();
        try {
          const answer = await api.deleteEnvironment(file);
          s.setInfo(answer);
          showSaved(answer.environments?.[0]);
        } catch (err) {
          s.fail(err);
        }
      },
    });
  };

  const resetCurrent = async (file: string) => {
    const s = AppStore.getState();
    try {
      s.setInfo(await api.clearCurrent(`env:${file}`));
    } catch (err) {
      s.fail(err);
    }
  };

  const drop = (detail: FileDropDetail) => {
    if (!('file' in detail)) return;
    const s = AppStore.getState();
    const { name, text } = detail.file;
    const found = variablesFromFile(text);
    if (found.length === 0) {
      s.toast(t('В «{name}» не найдено переменных: нужен файл .env (ИМЯ=значение) или окружение Postman.', { name }), 'error');
      return;
    }
    const into = state.current.edit;
    if (into) {
      setEdit({ ...into, variables: mergeVariables(into.variables ?? [], found) });
    } else {
      const env = fresh(environmentName(name) || t('Новое окружение'));
      show({ kind: 'new' }, { ...env, variables: mergeVariables([], found) }, env);
    }
    s.toast(t('Добавлено переменных: {n}. Проверьте и нажмите «Сохранить».', { n: new Set(found.map((v) => v.name)).size }));
  };
  const zone = useFileDropZone<HTMLDivElement>('text', drop);

  const savedEnv = selected.kind === 'env' ? environments.find((e) => e.fileName === selected.file) : undefined;
  const canSave = !saving && edit !== null && (selected.kind === 'new' || dirty);

  let body;
  if (selected.kind === 'compare') {
    body = <EnvComparison environments={environments} onlyGaps={onlyGaps} setOnlyGaps={setOnlyGaps} />;
  } else if (edit) {
    const current = savedEnv && info?.current?.[`env:${savedEnv.fileName}`];
    body = (
      <div className="env-editor">
        <FormRow label={t('Название окружения')}>
          <div className="env-name-row">
            <Field data-autofocus aria-label={t('Название окружения')} value={edit.name} onChange={(e) => setEdit({ ...edit, name: e.target.value })} />
            {savedEnv &&
              (savedEnv.fileName === active ? (
                <span className="env-active-mark">
                  <Check size={13} /> {t('Активное')}
                </span>
              ) : (
                <Button onClick={() => void AppStore.getState().setEnv(savedEnv.fileName)}>{t('Сделать активным')}</Button>
              ))}
          </div>
        </FormRow>
        <FormRow label={<span title={t('Цвет метки: виден у названия окружения и у кнопки отправки')}>{t('Цвет метки')}</span>}>
          <ColorChoice value={edit.color ?? ''} onChange={(color) => setEdit({ ...edit, color })} />
        </FormRow>
        <VariablesTable
          variables={edit.variables ?? []}
          onChange={(variables) => setEdit({ ...edit, variables })}
          existing={savedEnv?.variables?.length ?? 0}
          secrets
          current={current || undefined}
        />
        {savedEnv && info && <CurrentNote info={info} env={edit} onReset={() => void resetCurrent(savedEnv.fileName)} />}
        {backend && (
          <div className="env-note">
            {backend === 'file'
              ? t('Секретные значения хранятся в локальном файле этого компьютера (системное хранилище паролей недоступно) и не попадают в Git.')
              : t('Секретные значения хранятся в системном хранилище паролей и не попадают в Git.')}
          </div>
        )}
      </div>
    );
  } else {
    body = (
      <EmptyBlock
        icon={<Layers size={28} />}
        title={t('Окружений пока нет.')}
        text={t('Окружение — набор переменных (адрес стенда, токены) для разных сред: dev, staging, prod. В запросе используйте {example}.', { example: `{{${t('field::имя')}}}` })}
        action={
          <Button variant="primary" icon={<Plus size={14} />} onClick={newEnvironment}>
            {t('Создать окружение')}
          </Button>
        }
      />
    );
  }

  return (
    <DialogFrame
      title={t('Окружения')}
      size="xl"
      tall
      busy={saving}
      onClose={() => leave(close)}
      footerLeft={
        savedEnv && (
          <>
            <Button icon={<Copy size={13} />} onClick={duplicate}>
              {t('Дублировать')}
            </Button>
            <Button variant="ghost" icon={<Trash2 size={13} />} onClick={askDelete}>
              {t('Удалить')}
            </Button>
          </>
        )
      }
      footer={
        <>
          <Button onClick={() => leave(close)}>{t('Закрыть')}</Button>
          <Button variant="primary" disabled={!canSave} busy={saving} onClick={() => void save()}>
            {t('Сохранить')}
          </Button>
        </>
      }
    >
      <div ref={zone} className="envs" data-dialog-kind="envs">
        <nav className="envs-list">
          {environments.map((env) => {
            const isSelected = selected.kind === 'env' && selected.file === env.fileName;
            return (
              <button
                key={env.fileName}
                type="button"
                className={clsx('envs-item', isSelected && 'active')}
                aria-current={isSelected || undefined}
                data-file={env.fileName}
                onClick={() => !isSelected && select(env.fileName)}
              >
                <Dot color={envColor(env.color) ?? 'transparent'} />
                <span className="envs-item-name">{env.name}</span>
                {isSelected && dirty && <span className="envs-dirty" title={t('Есть несохранённые изменения')} />}
                {env.fileName === active && <Check size={13} className="envs-active" aria-label={t('Активное')} />}
              </button>
            );
          })}
          {selected.kind === 'new' && edit && (
            <button type="button" className="envs-item active new" aria-current>
              <Dot color={envColor(edit.color) ?? 'transparent'} />
              <span className="envs-item-name">{edit.name}</span>
              <span className="envs-dirty" title={t('Есть несохранённые изменения')} />
            </button>
          )}
          <button type="button" className="envs-action" onClick={newEnvironment}>
            <Plus size={13} /> {t('Новое окружение')}
          </button>
          {environments.length >= 2 && (
            <button type="button" className={clsx('envs-action', selected.kind === 'compare' && 'active')} onClick={() => selected.kind !== 'compare' && compare()}>
              <Columns3 size={13} /> {t('Сравнить окружения')}
            </button>
          )}
        </nav>
        <div className="envs-pane">{body}</div>
      </div>
    </DialogFrame>
  );
}
