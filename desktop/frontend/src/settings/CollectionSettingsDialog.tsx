// The collection's own settings (corvane.yaml): name, API description, variables, authorization,
// scripts and the house style, edited on a copy and written on save.

import clsx from 'clsx';
import { useState } from 'react';
import { FileSearch, FolderOpen, Wand2 } from 'lucide-react';
import { AppApi as api } from '../core/api';
import { AppStore, useApp } from '../core/store';
import type { Settings } from '../core/types';
import { AuthEditor } from '../auth/AuthEditor';
import { CodeEditor } from '../code/CodeEditor';
import { k, t, tp } from '../i18n';
import { Button, Checkbox, Field, FormRow, Select, TabStrip } from '../frame/controls';
import { DialogFrame } from '../frame/dialogs/DialogFrame';
import type { DialogProps } from '../frame/registry';
import { leaveAsking } from './leave';
import { ScriptEditors } from './ScriptEditors';
import { indentChoice, normalizeStyle, sampleTemplate, withIndent, type IndentChoice, type Style } from './style';
import { VariablesTable } from './VariablesTable';
import './settings.css';

type Tab = 'general' | 'vars' | 'auth' | 'scripts' | 'style';

const tabs: { id: Tab; label: string }[] = [
  { id: 'general', label: k('Общие') },
  { id: 'vars', label: k('Переменные') },
  { id: 'auth', label: k('Авторизация') },
  { id: 'scripts', label: k('Скрипты') },
  { id: 'style', label: k('Стиль') },
];

const indents: { id: IndentChoice; label: string }[] = [
  { id: 'none', label: k('Не выравнивать') },
  { id: '2', label: k('2 пробела') },
  { id: '4', label: k('4 пробела') },
  { id: 'tabs', label: k('Табуляция') },
];

// Each language by its own name.
const languages: [string, string][] = [
  ['ru', 'Русский'],
  ['en', 'English'],
  ['ky', 'Кыргызча'],
];

const namings: [string, string][] = [
  ['', k('Любые')],
  ['sentence', k('Как в предложении: «Получить пользователя»')],
  ['title', k('Каждое Слово С Большой')],
  ['lower', k('строчными: «получить пользователя»')],
];

const loaded = (settings: Settings): Settings => {
  const copy: Settings = JSON.parse(JSON.stringify(settings));
  const style = normalizeStyle(copy.style as Style | null | undefined);
  if (style) copy.style = style as Record<string, unknown>;
  else delete copy.style;
  return copy;
};

type Outcome = { kind: 'format'; text: string } | { kind: 'check'; issues: { path: string; message: string }[] };

function StyleTab({ style, onChange, dirty, close }: { style: Style | undefined; onChange: (style: Style | undefined) => void; dirty: boolean; close: () => void }) {
  const [working, setWorking] = useState<'format' | 'check' | null>(null);
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const choice = indentChoice(style);
  const set = (fields: Partial<Style>) => onChange(normalizeStyle({ indent: 0, ...style, ...fields }));
  const template = sampleTemplate(style?.language);

  const format = async () => {
    const s = AppStore.getState();
    setWorking('format');
    try {
      const changed = (await api.formatCollection()) ?? [];
      await s.syncTabs();
      setOutcome({
        kind: 'format',
        text: changed.length ? tp(changed.length, 'Отформатирован {n} файл|Отформатировано {n} файла|Отформатировано {n} файлов') : t('Все тела уже отформатированы'),
      });
    } catch (err) {
      s.fail(err);
    } finally {
      setWorking(null);
    }
  };
  const check = async () => {
    setWorking('check');
    try {
      setOutcome({ kind: 'check', issues: (await api.checkStyle<{ path: string; message: string }>()) ?? [] });
    } catch (err) {
      AppStore.getState().fail(err);
    } finally {
      setWorking(null);
    }
  };

  return (
    <div className="style-tab">
      <p className="settings-note">{t('Стиль хранится в corvane.yaml и общий для всей команды. Ему следуют приложение, ИИ-агенты через MCP и команда corvane-cli fmt.')}</p>
      <FormRow label={t('Отступ в JSON и XML')} hint={t('Тела запросов и примеров выравниваются при сохранении. Порядок полей и {example} не меняются.', { example: `{{${t('style::переменные')}}}` })}>
        <div className="segmented" role="radiogroup" aria-label={t('Отступ в JSON и XML')}>
          {indents.map((option) => (
            <button key={option.id} type="button" role="radio" aria-checked={choice === option.id} className={clsx(choice === option.id && 'on')} onClick={() => onChange(withIndent(style, option.id))}>
              {t(option.label)}
            </button>
          ))}
          {!indents.some((option) => option.id === choice) && (
            <button type="button" role="radio" aria-checked className="on">
              {choice}
            </button>
          )}
        </div>
      </FormRow>
      <FormRow label={t('Язык')} hint={t('На каком языке пишутся названия запросов и описания.')}>
        <Select aria-label={t('Язык')} value={style?.language ?? ''} onChange={(e) => set({ language: e.target.value })}>
          <option value="">{t('Любой')}</option>
          {languages.map(([code, name]) => (
            <option key={code} value={code}>
              {name}
            </option>
          ))}
        </Select>
      </FormRow>
      <FormRow label={t('Названия запросов')}>
        <Select aria-label={t('Названия запросов')} value={style?.requestNames ?? ''} onChange={(e) => set({ requestNames: e.target.value })}>
          {namings.map(([id, label]) => (
            <option key={id} value={id}>
              {t(label)}
            </option>
          ))}
        </Select>
      </FormRow>
      <FormRow label={t('Правила')}>
        <div className="style-rules">
          <Checkbox checked={style?.exampleNames === 'status'} onChange={(on) => set({ exampleNames: on ? 'status' : '' })} label={t('Название примера начинается с кода ответа: «200 OK», «404 не найден»')} />
          <Checkbox checked={style?.fileNames === 'slug'} onChange={(on) => set({ fileNames: on ? 'slug' : '' })} label={t('Файл называется как запрос: get-user.yaml')} />
        </div>
      </FormRow>
      <FormRow label={t('Шаблон описания')} hint={t('Заголовки шаблона (## …) обязательны в каждом описании. Пустое описание можно начать с шаблона на вкладке «Описание».')}>
        <div className="style-docs">
          <CodeEditor value={style?.docs ?? ''} lang="markdown" placeholder={template} onChange={(docs) => set({ docs })} label={t('Шаблон описания')} lineNumbers={false} />
          {!style?.docs?.trim() && (
            <Button height={24} variant="ghost" onClick={() => set({ docs: template })}>
              {t('Вставить пример шаблона')}
            </Button>
          )}
        </div>
      </FormRow>
      <FormRow label={t('Коллекция')} hint={dirty ? t('Сначала сохраните настройки: форматирование и проверка берут сохранённый стиль.') : undefined}>
        <div className="style-actions">
          <Button icon={<Wand2 size={13} />} disabled={dirty || working !== null || choice === 'none'} busy={working === 'format'} onClick={() => void format()}>
            {t('Отформатировать все запросы')}
          </Button>
          <Button icon={<FileSearch size={13} />} disabled={dirty || working !== null} busy={working === 'check'} onClick={() => void check()}>
            {t('Проверить стиль')}
          </Button>
        </div>
        {outcome?.kind === 'format' && <div className="style-outcome">{outcome.text}</div>}
        {outcome?.kind === 'check' &&
          (outcome.issues.length === 0 ? (
            <div className="style-outcome ok">{t('Все запросы соответствуют стилю')}</div>
          ) : (
            <ul className="style-issues">
              {outcome.issues.map((issue, i) => (
                <li key={i}>
                  <button
                    type="button"
                    onClick={() => {
                      close();
                      void AppStore.getState().openRequest(issue.path);
                    }}
                  >
                    <span className="mono">{issue.path}</span>
                    <span>{issue.message}</span>
                  </button>
                </li>
              ))}
            </ul>
          ))}
      </FormRow>
    </div>
  );
}

export function CollectionSettingsDialog({ close }: DialogProps<'settings'>) {
  const info = useApp((s) => s.info);
  const [edit, setEdit] = useState<Settings>(() => loaded(info?.settings ?? { name: info?.name ?? '' }));
  const [base, setBase] = useState(() => JSON.stringify(edit));
  const [existing] = useState(() => edit.variables?.length ?? 0);
  const [tab, setTab] = useState<Tab>('general');
  const [saving, setSaving] = useState(false);
  const dirty = JSON.stringify(edit) !== base;
  const set = (fields: Partial<Settings>) => setEdit({ ...edit, ...fields });

  async function save(): Promise<boolean> {
    const s = AppStore.getState();
    setSaving(true);
    try {
      s.setInfo(await api.saveSettings(edit));
      setBase(JSON.stringify(edit));
      s.toast(t('Настройки коллекции сохранены'));
      return true;
    } catch (err) {
      s.fail(err);
      return false;
    } finally {
      setSaving(false);
    }
  }

  const saveAndClose = () => void save().then((saved) => saved && close());
  const leave = () => leaveAsking(dirty, save, close);

  const pickSpec = async () => {
    try {
      const spec = await api.pickSpecFile();
      if (spec) set({ openapi: spec });
    } catch (err) {
      AppStore.getState().fail(err);
    }
  };

  return (
    <DialogFrame
      title={t('Настройки коллекции')}
      size="xl"
      tall
      busy={saving}
      onClose={leave}
      footer={
        <>
          <Button onClick={leave}>{t('Отмена')}</Button>
          <Button variant="primary" disabled={!dirty || saving} busy={saving} onClick={saveAndClose}>
            {t('Сохранить')}
          </Button>
        </>
      }
    >
      <div className="settings-dialog" data-dialog-kind="settings">
        <TabStrip tabs={tabs.map((x) => ({ id: x.id, label: t(x.label) }))} value={tab} onChange={(id) => setTab(id as Tab)} className="settings-tabs" />
        <div className={clsx('settings-pane', tab === 'scripts' && 'fill')}>
          {tab === 'general' && (
            <>
              <FormRow label={t('Название')}>
                <Field data-autofocus aria-label={t('Название')} value={edit.name} onChange={(e) => set({ name: e.target.value })} />
              </FormRow>
              <FormRow label={t('Папка')}>
                <div className="settings-path">
                  <span className="mono" title={info?.path}>
                    {info?.path}
                  </span>
                  <Button height={24} icon={<FolderOpen size={13} />} onClick={() => api.openPath('').catch(AppStore.getState().fail)}>
                    {t('Показать в папке')}
                  </Button>
                </div>
              </FormRow>
              <FormRow
                label="OpenAPI"
                hint={t('Ответы проверяются по этой спецификации (OpenAPI 3 или Swagger 2): путь от папки коллекции внутри репозитория или URL. В запуске коллекции и в CLI нарушения — упавший тест «Соответствует OpenAPI».')}
              >
                <div className="settings-spec">
                  <Field className="mono" aria-label="OpenAPI" placeholder="api/openapi.yaml" value={edit.openapi ?? ''} onChange={(e) => set({ openapi: e.target.value })} />
                  <Button height={32} onClick={() => void pickSpec()}>
                    {t('Выбрать файл…')}
                  </Button>
                </div>
              </FormRow>
            </>
          )}
          {tab === 'vars' && (
            <>
              <VariablesTable variables={edit.variables ?? []} existing={existing} onChange={(variables) => set({ variables })} current={info?.current?.collection ?? undefined} />
              <p className="settings-note">{t('Переменные коллекции хранятся в Git и доступны всей команде. Для секретов используйте окружения.')}</p>
            </>
          )}
          {tab === 'auth' && <AuthEditor value={edit.auth} onChange={(auth) => set({ auth })} inherit={false} tokenPath="" />}
          {tab === 'scripts' && (
            <>
              <p className="settings-note">{t('Выполняются для каждого запроса коллекции: перед отправкой — первыми, после ответа — первыми.')}</p>
              <ScriptEditors scripts={edit.scripts} onChange={(scripts) => set({ scripts })} />
            </>
          )}
          {tab === 'style' && (
            <StyleTab
              style={edit.style as Style | undefined}
              onChange={(style) => {
                const next = { ...edit };
                if (style) next.style = style as Record<string, unknown>;
                else delete next.style;
                setEdit(next);
              }}
              dirty={dirty}
              close={close}
            />
          )}
        </div>
      </div>
    </DialogFrame>
  );
}
