// The request editor's own sections: parameters with path variables, headers, body, scripts and
// the JSON editors of GraphQL variables and the gRPC message.

import { FolderOpen, Wand2 } from 'lucide-react';
import { AppApi } from '../core/api';
import type { RequestTab } from '../core/records';
import { pathVariablesOf } from '../core/request';
import { AppStore, useApp } from '../core/store';
import type { Body, KV, Request } from '../core/types';
import { CodeEditor } from '../code/CodeEditor';
import { Button, Field, Select } from '../frame/controls';
import { useFileDropZone } from '../frame/fileDrop';
import { openContextMenu } from '../frame/menu';
import { t } from '../i18n';
import { KeyValueTable } from './KeyValueTable';
import { appendSnippet, bodyTypes, scriptSnippets, withParams, withPathVar } from './requestEdits';

export interface SectionProps {
  tab: RequestTab;
  edit: (change: (draft: Request) => Request) => void;
}

export function ParamsSection({ tab, edit }: SectionProps) {
  const draft = tab.draft;
  const names = pathVariablesOf(draft.url ?? '');
  return (
    <div className="section-scroll">
      <KeyValueTable rows={draft.params ?? []} onChange={(rows) => edit((d) => withParams(d, rows))} />
      <div className="path-vars">
        <div className="path-vars-head">
          <span className="path-vars-title">{t('Переменные пути')}</span>
          <span className="hint">{names.length ? t('подставляются вместо :имя в адресе') : t('добавьте в адрес сегмент вида /users/:id')}</span>
        </div>
        {names.length > 0 && (
          <table className="kv-table">
            <tbody>
              {names.map((name) => (
                <tr key={name}>
                  <td className="path-var-name mono">:{name}</td>
                  <td className="kv-value">
                    <Field
                      height={28}
                      className="mono"
                      data-path-var={name}
                      value={draft.pathVars?.find((v) => v.name === name)?.value ?? ''}
                      placeholder={t('значение или {{переменная}}')}
                      onChange={(e) => {
                        const value = e.target.value;
                        edit((d) => withPathVar(d, name, value));
                      }}
                    />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </div>
    </div>
  );
}

export function HeadersSection({ tab, edit }: SectionProps) {
  return (
    <div className="section-scroll">
      <KeyValueTable rows={tab.draft.headers ?? []} headerHints onChange={(headers) => edit((d) => ({ ...d, headers }))} />
    </div>
  );
}

export function MetadataSection({ tab, edit }: SectionProps) {
  const grpc = tab.draft.grpc ?? { method: '' };
  return (
    <div className="section-scroll">
      <KeyValueTable
        rows={grpc.metadata ?? []}
        namePlaceholder="x-request-id"
        onChange={(metadata) => edit((d) => ({ ...d, grpc: { ...(d.grpc ?? { method: '' }), metadata } }))}
      />
    </div>
  );
}

const bodyOf = (d: Request): Body => d.body ?? { type: 'none' };

export function BodyTools({ tab, edit }: SectionProps) {
  const body = bodyOf(tab.draft);
  const type = body.type || 'none';
  const format = async () => {
    try {
      const json = await AppApi.formatJSON(body.json ?? '');
      edit((d) => ({ ...d, body: { ...bodyOf(d), json } }));
    } catch {
      AppStore.getState().toast(t('Тело не является корректным JSON'), 'error');
    }
  };
  return (
    <>
      {type === 'json' && (
        <Button height={24} variant="ghost" icon={<Wand2 size={13} />} title={t('Форматировать JSON')} onClick={() => void format()}>
          {t('Форматировать')}
        </Button>
      )}
      <Select height={24} value={type} aria-label={t('Тип тела')} onChange={(e) => edit((d) => ({ ...d, body: { ...bodyOf(d), type: e.target.value } }))}>
        {!bodyTypes.some((b) => b.id === type) && <option value={type}>{type}</option>}
        {bodyTypes.map((b) => (
          <option key={b.id} value={b.id}>
            {t(b.label)}
          </option>
        ))}
      </Select>
    </>
  );
}

function BinaryBody({ body, edit }: { body: Body; edit: SectionProps['edit'] }) {
  const fail = useApp((s) => s.fail);
  const setFile = (file: string) => edit((d) => ({ ...d, body: { ...bodyOf(d), file } }));
  const zone = useFileDropZone<HTMLDivElement>('path', (detail) => {
    if (!('paths' in detail) || detail.paths.length === 0) return;
    AppApi.relPath(detail.paths[0]).then(setFile, fail);
  });
  const pick = async () => {
    try {
      const path = await AppApi.pickBodyFile();
      if (path) setFile(path);
    } catch (err) {
      fail(err);
    }
  };
  return (
    <div ref={zone} className="binary-body">
      <div className="binary-row">
        <Field className="mono" value={body.file ?? ''} aria-label={t('Файл (binary)')} onChange={(e) => setFile(e.target.value)} />
        <Button icon={<FolderOpen size={14} />} onClick={() => void pick()}>
          {t('Выбрать…')}
        </Button>
      </div>
      <p className="hint">
        {t(
          'Файл можно перетащить сюда из проводника. Файл отправляется как тело запроса. Content-Type определяется по расширению, если не задан в заголовках. Путь внутри папки коллекции сохраняется относительным и работает у всей команды. Файлы вне коллекции нужно разрешить в настройках → «Сеть».',
        )}
      </p>
    </div>
  );
}

export function BodySection({ tab, edit }: SectionProps) {
  const body = bodyOf(tab.draft);
  const set = (fields: Partial<Body>) => edit((d) => ({ ...d, body: { ...bodyOf(d), ...fields } }));
  switch (body.type || 'none') {
    case 'json':
      return <CodeEditor value={body.json ?? ''} lang="json" onChange={(json) => set({ json })} label="JSON" />;
    case 'xml':
      return <CodeEditor value={body.xml ?? ''} lang="xml" onChange={(xml) => set({ xml })} label="XML" />;
    case 'text':
      return <CodeEditor value={body.text ?? ''} lang="text" wrap onChange={(text) => set({ text })} label={t('Текст')} />;
    case 'form':
      return (
        <div className="section-scroll">
          <KeyValueTable rows={body.form ?? []} onChange={(form: KV[]) => set({ form })} />
        </div>
      );
    case 'multipart':
      return (
        <div className="section-scroll">
          <KeyValueTable rows={body.multipart ?? []} files onChange={(multipart: KV[]) => set({ multipart })} />
        </div>
      );
    case 'binary':
      return <BinaryBody body={body} edit={edit} />;
    default:
      return <p className="section-empty">{t('У запроса нет тела. Выберите тип справа, чтобы добавить.')}</p>;
  }
}

function ScriptPane({ title, value, pre, placeholder, onChange }: { title: string; value: string; pre: boolean; placeholder: string; onChange: (v: string) => void }) {
  return (
    <div className="script-pane">
      <div className="script-head">
        <span>{title}</span>
        <Button
          height={24}
          variant="ghost"
          onClick={(e) => {
            const rect = e.currentTarget.getBoundingClientRect();
            openContextMenu(
              { clientX: rect.left, clientY: rect.bottom + 2 },
              scriptSnippets
                .filter((s) => !pre || s.pre)
                .map((s) => ({ label: t(s.label), onClick: () => onChange(appendSnippet(value, s.code)) })),
            );
          }}
        >
          {t('Сниппеты')}
        </Button>
      </div>
      <CodeEditor value={value} lang="javascript" placeholder={placeholder} onChange={onChange} label={title} />
    </div>
  );
}

export function ScriptsSection({ tab, edit }: SectionProps) {
  const scripts = tab.draft.scripts ?? {};
  const set = (fields: { pre?: string; post?: string }) => edit((d) => ({ ...d, scripts: { ...(d.scripts ?? {}), ...fields } }));
  return (
    <div className="scripts">
      <ScriptPane
        title={t('Перед запросом')}
        value={scripts.pre ?? ''}
        pre
        placeholder={t('// Выполняется перед отправкой. Например: pm.variables.set("ts", Date.now());')}
        onChange={(pre) => set({ pre })}
      />
      <ScriptPane
        title={t('После ответа / тесты')}
        value={scripts.post ?? ''}
        pre={false}
        placeholder={t('// Выполняется после ответа. Например: pm.test("status is 200", () => pm.response.to.have.status(200));')}
        onChange={(post) => set({ post })}
      />
    </div>
  );
}

export function GraphQLVariablesSection({ tab, edit }: SectionProps) {
  const gql = tab.draft.graphql ?? {};
  return (
    <CodeEditor
      value={gql.variables ?? ''}
      lang="json"
      placeholder={'{ "id": "{{userId}}" }'}
      label={t('Переменные')}
      onChange={(variables) => edit((d) => ({ ...d, graphql: { ...(d.graphql ?? {}), variables } }))}
    />
  );
}

export function GrpcMessageSection({ tab, edit }: SectionProps) {
  return (
    <CodeEditor
      value={tab.draft.grpc?.message ?? ''}
      lang="json"
      label={t('Сообщение')}
      onChange={(message) => edit((d) => ({ ...d, grpc: { ...(d.grpc ?? { method: '' }), message } }))}
    />
  );
}
