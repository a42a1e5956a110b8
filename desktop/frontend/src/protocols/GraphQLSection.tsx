// The GraphQL query: an editor with completion and checking from the loaded schema, the
// operation choice, schema loading and formatting.

import { RefreshCw, Wand2 } from 'lucide-react';
import { useMemo, useState } from 'react';
import { AppApi } from '../core/api';
import { toStored } from '../core/request';
import { AppStore, useApp } from '../core/store';
import { CodeEditor } from '../code/CodeEditor';
import { Button, Select } from '../frame/controls';
import { t, tp } from '../i18n';
import type { SectionProps } from '../editor/sections';
import { formatQuery, operationNames, schemaFromIntrospection, typeCount } from './graphql';
import { graphqlSupport } from './graphqlLanguage';

export function GraphQLQueryTools({ tab, edit }: SectionProps) {
  const patchTab = useApp((s) => s.patchTab);
  const [busy, setBusy] = useState(false);
  const gql = tab.draft.graphql ?? {};
  const names = useMemo(() => operationNames(gql.query ?? ''), [gql.query]);
  const schema = useMemo(() => schemaFromIntrospection(tab.gqlSchema), [tab.gqlSchema]);
  const load = async () => {
    const s = AppStore.getState();
    setBusy(true);
    try {
      const text = await AppApi.graphQLSchema(toStored(tab.draft), s.info?.activeEnv ?? '');
      patchTab(tab.rel, { gqlSchema: text });
      s.toast(t('Схема загружена — автодополнение по Ctrl+Space'));
    } catch (err) {
      s.fail(err);
    } finally {
      setBusy(false);
    }
  };
  const format = () => {
    try {
      const query = formatQuery(gql.query ?? '');
      edit((d) => ({ ...d, graphql: { ...(d.graphql ?? {}), query } }));
    } catch (err) {
      AppStore.getState().fail(err);
    }
  };
  return (
    <>
      {schema && <span className="section-note">{tp(typeCount(schema), 'схема: {n} тип|схема: {n} типа|схема: {n} типов')}</span>}
      {names.length > 1 && (
        <Select
          height={24}
          aria-label={t('Операция')}
          value={gql.operationName && names.includes(gql.operationName) ? gql.operationName : names[0]}
          onChange={(e) => {
            const operationName = e.target.value;
            edit((d) => ({ ...d, graphql: { ...(d.graphql ?? {}), operationName } }));
          }}
        >
          {names.map((n) => (
            <option key={n} value={n}>
              {t('Операция')}: {n}
            </option>
          ))}
        </Select>
      )}
      <Button height={24} variant="ghost" busy={busy} icon={<RefreshCw size={13} />} onClick={() => void load()}>
        {schema ? t('Обновить схему') : t('Загрузить схему')}
      </Button>
      <Button height={24} variant="ghost" icon={<Wand2 size={13} />} onClick={format}>
        {t('Форматировать')}
      </Button>
    </>
  );
}

export function GraphQLQuerySection({ tab, edit }: SectionProps) {
  const schema = useMemo(() => schemaFromIntrospection(tab.gqlSchema), [tab.gqlSchema]);
  const extensions = useMemo(() => graphqlSupport(schema), [schema]);
  return (
    <CodeEditor
      value={tab.draft.graphql?.query ?? ''}
      variableHints={false}
      extensions={extensions}
      placeholder={'query {\n  users(first: 10) { id name }\n}'}
      lineNumbers
      label={t('Запрос')}
      onChange={(query) => edit((d) => ({ ...d, graphql: { ...(d.graphql ?? {}), query } }))}
    />
  );
}
