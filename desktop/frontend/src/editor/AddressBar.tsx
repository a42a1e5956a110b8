// The path line and the address bar: type, method, address, environment badge, the primary
// button, the code, cURL and load-test buttons, and saving.

import { Code2, Copy, Gauge, Save } from 'lucide-react';
import { useEffect, useState, type ClipboardEvent } from 'react';
import { AppApi } from '../core/api';
import type { RequestTab } from '../core/records';
import { isDirty, isStreaming, toStored } from '../core/request';
import { AppStore, useApp } from '../core/store';
import type { Request, TreeNode } from '../core/types';
import { copyText } from '../frame/clipboard';
import { Button, Field, IconButton, Select, Spinner } from '../frame/controls';
import { envColor } from '../frame/envColors';
import { promptRename } from '../sidebar/operations';
import { t } from '../i18n';
import { applyCurl, curlNeedsConfirm, customMethod, isCurl, requestTypes, standardMethods, typeOf, withAddress, withType } from './requestEdits';

export const ADDRESS_ID = 'request-address';

function folderNames(tree: TreeNode | undefined, rel: string): string[] {
  const names: string[] = [];
  let node = tree;
  while (node) {
    const next: TreeNode | undefined = node.children?.find((c) => c.kind === 'folder' && rel.startsWith(`${c.relPath}/`));
    if (next) names.push(next.name);
    node = next;
  }
  return names;
}

export function PathLine({ tab }: { tab: RequestTab }) {
  const tree = useApp((s) => s.info?.tree);
  const folders = folderNames(tree, tab.rel);
  return (
    <div className="editor-path">
      {folders.length > 0 && <span className="editor-folders">{folders.join(' / ')}</span>}
      {folders.length > 0 && <span className="editor-sep">/</span>}
      <button type="button" className="editor-name" title={`${t('Переименовать')} (F2)`} onClick={() => promptRename(tab.rel, tab.draft.name)}>
        {tab.draft.name}
      </button>
      {isDirty(tab) && <span className="editor-modified">• {t('изменён')}</span>}
    </div>
  );
}

const OTHER = '\u0000other';

function MethodSelect({ draft, onMethod }: { draft: Request; onMethod: (m: string) => void }) {
  const openDialog = useApp((s) => s.openDialog);
  const method = (draft.method || 'GET').toUpperCase();
  const methods: string[] = [...standardMethods];
  if (!methods.includes(method)) methods.push(method);
  return (
    <Select
      className={`method-select req-${method.toLowerCase()}`}
      aria-label={t('HTTP-метод')}
      value={method}
      onChange={(e) => {
        if (e.target.value !== OTHER) {
          onMethod(e.target.value);
          return;
        }
        openDialog({
          kind: 'prompt',
          title: t('Другой метод'),
          label: t('HTTP-метод'),
          value: '',
          okLabel: t('Применить'),
          hint: t('Например PURGE, PROPFIND, REPORT'),
          ok: (text) => {
            const m = customMethod(text);
            if (m) onMethod(m);
          },
        });
      }}
    >
      {methods.map((m) => (
        <option key={m} value={m}>
          {m}
        </option>
      ))}
      <option value={OTHER}>{t('Другой…')}</option>
    </Select>
  );
}

function PrimaryButton({ tab }: { tab: RequestTab }) {
  const primaryAction = useApp((s) => s.primaryAction);
  const [, tick] = useState(0);
  useEffect(() => {
    if (!tab.sending) return;
    const timer = setInterval(() => tick((n) => n + 1), 100);
    return () => clearInterval(timer);
  }, [tab.sending]);
  const run = () => void primaryAction(tab.rel);
  if (isStreaming(tab)) {
    if (tab.stream?.connecting)
      return (
        <Button variant="primary" height={32} disabled className="primary-action">
          <Spinner /> {t('Подключение…')}
        </Button>
      );
    if (tab.stream?.open)
      return (
        <Button variant="danger" height={32} className="primary-action" onClick={run}>
          {t('Отключить')}
        </Button>
      );
    return (
      <Button variant="primary" height={32} className="primary-action" onClick={run}>
        {t('Подключить')}
      </Button>
    );
  }
  if (tab.sending) {
    const seconds = ((Date.now() - (tab.sendStarted ?? Date.now())) / 1000).toFixed(1);
    return (
      <Button variant="default" height={32} className="primary-action" onClick={run}>
        <Spinner /> {t('Отмена')} <span className="elapsed">{seconds}</span>
      </Button>
    );
  }
  return (
    <Button variant="primary" height={32} className="primary-action" onClick={run}>
      {t('Отправить')}
    </Button>
  );
}

export function AddressBar({ tab }: { tab: RequestTab }) {
  const updateDraft = useApp((s) => s.updateDraft);
  const primaryAction = useApp((s) => s.primaryAction);
  const openDialog = useApp((s) => s.openDialog);
  const save = useApp((s) => s.save);
  const setView = useApp((s) => s.setView);
  const env = useApp((s) => s.info?.environments?.find((e) => e.fileName === s.info?.activeEnv));
  const draft = tab.draft;
  const type = typeOf(draft);
  const edit = (change: (d: Request) => Request) => updateDraft(tab.rel, change);
  const dirty = isDirty(tab);
  const color = envColor(env?.color);

  const pasteCurl = async (text: string) => {
    const s = AppStore.getState();
    try {
      const parsed = await AppApi.parseCurl(text);
      const current = s.tabs.find((x) => x.rel === tab.rel)?.draft ?? draft;
      const apply = () => updateDraft(tab.rel, (d) => applyCurl(d, parsed));
      if (!curlNeedsConfirm(current)) {
        apply();
        s.toast(t('cURL перенесён в запрос'));
        return;
      }
      s.openDialog({
        kind: 'confirm',
        title: t('Вставить cURL'),
        message: t('Заменить метод, адрес, заголовки, тело и авторизацию запроса данными из cURL?'),
        okLabel: t('Заменить'),
        ok: apply,
      });
    } catch (err) {
      s.fail(err);
    }
  };
  const onPaste = (e: ClipboardEvent<HTMLInputElement>) => {
    const text = e.clipboardData.getData('text/plain');
    if (!isCurl(text)) return;
    e.preventDefault();
    void pasteCurl(text);
  };
  const copyCurl = async () => {
    try {
      await copyText(AppApi.copyAsCurl(toStored(draft), AppStore.getState().info?.activeEnv ?? ''));
      AppStore.getState().toast(t('cURL скопирован'));
    } catch (err) {
      AppStore.getState().fail(err);
    }
  };

  return (
    <div className="address-bar" data-vars="">
      <Select className="type-select" aria-label={t('Тип запроса')} value={type} onChange={(e) => edit((d) => withType(d, e.target.value))}>
        {requestTypes.map((x) => (
          <option key={x.id} value={x.id} title={x.label}>
            {x.short}
          </option>
        ))}
      </Select>
      {type === 'http' && <MethodSelect draft={draft} onMethod={(method) => edit((d) => ({ ...d, method }))} />}
      <Field
        id={ADDRESS_ID}
        className="address-field mono"
        aria-label={t('Адрес')}
        placeholder={requestTypes.find((x) => x.id === type)?.placeholder}
        value={draft.url ?? ''}
        onChange={(e) => {
          const url = e.target.value;
          edit((d) => withAddress(d, url));
        }}
        onPaste={onPaste}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && !e.ctrlKey && !e.metaKey && !e.nativeEvent.isComposing) {
            e.preventDefault();
            void primaryAction(tab.rel);
          }
        }}
      />
      {env && color && (
        <button
          type="button"
          className="env-badge"
          style={{ color, borderColor: color }}
          title={t('Запросы уходят в окружение «{name}»', { name: env.name })}
          onClick={() => openDialog({ kind: 'envs' })}
        >
          {env.name}
        </button>
      )}
      <PrimaryButton tab={tab} />
      {(type === 'http' || type === 'graphql') && (
        <>
          <IconButton title={t('Сгенерировать код')} height={32} onClick={() => openDialog({ kind: 'codegen', rel: tab.rel })}>
            <Code2 size={16} />
          </IconButton>
          <IconButton title={t('Копировать как cURL (с подставленными переменными)')} height={32} onClick={() => void copyCurl()}>
            <Copy size={15} />
          </IconButton>
          <IconButton title={t('Нагрузочный тест')} height={32} onClick={() => setView({ kind: 'load', rel: tab.rel })}>
            <Gauge size={16} />
          </IconButton>
        </>
      )}
      <Button height={32} disabled={!dirty || tab.saving} busy={tab.saving} icon={<Save size={14} />} onClick={() => void save(tab.rel)}>
        {t('Сохранить')}
      </Button>
    </div>
  );
}
