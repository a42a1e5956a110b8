// The gRPC method bar under the address: the method choice from the loaded services, loading
// them (once by itself when first shown), the template, TLS, and the method's message types.

import { ListTree, RefreshCw } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { AppApi } from '../core/api';
import type { RequestTab } from '../core/records';
import { toStored } from '../core/request';
import { AppStore, useApp } from '../core/store';
import { Button, Checkbox, Select } from '../frame/controls';
import { t } from '../i18n';
import { findMethod, messageFor, methodId, methodLabel, type ServiceInfo } from './grpc';

/** Loads the services of a tab; a quiet load marks a failure without a toast. */
export async function loadServices(rel: string, quiet: boolean): Promise<void> {
  const s = AppStore.getState();
  const tab = s.tabs.find((x) => x.rel === rel);
  if (!tab) return;
  s.patchTab(rel, { grpcLoad: 'loading' });
  try {
    const services = ((await AppApi.grpcDescribe<ServiceInfo>(toStored(tab.draft), s.info?.activeEnv ?? '')) ?? []) as ServiceInfo[];
    const now = AppStore.getState();
    now.patchTab(rel, { grpcServices: services, grpcLoad: undefined });
    const first = services[0]?.methods?.[0];
    if (first && !now.tabs.find((x) => x.rel === rel)?.draft.grpc?.method) {
      now.updateDraft(rel, (d) => {
        const grpc = d.grpc ?? { method: '' };
        return { ...d, grpc: { ...grpc, method: methodId(services[0], first), message: messageFor(grpc.message, first.template) } };
      });
    }
  } catch (err) {
    AppStore.getState().patchTab(rel, { grpcLoad: 'failed' });
    if (!quiet) AppStore.getState().fail(err);
  }
}

/** A quiet load when the tab has an address but neither services nor a load under way. */
function loadUnlessLoaded(rel: string) {
  const tab = AppStore.getState().tabs.find((x) => x.rel === rel);
  if (tab && (tab.draft.url ?? '').trim() !== '' && !tab.grpcServices && !tab.grpcLoad) void loadServices(rel, true);
}

export function GrpcMethodBar({ tab }: { tab: RequestTab }) {
  const updateDraft = useApp((s) => s.updateDraft);
  const grpc = tab.draft.grpc ?? { method: '' };
  const services = tab.grpcServices as ServiceInfo[] | undefined;
  const method = findMethod(services, grpc.method);
  const loading = tab.grpcLoad === 'loading';
  const address = (tab.draft.url ?? '').trim();
  const protoKey = JSON.stringify([grpc.protoFiles ?? [], grpc.importPaths ?? []]);
  const shownProto = useRef(protoKey);

  useEffect(() => {
    // Only when the bar is first shown.
    if (grpc.method) loadUnlessLoaded(tab.rel);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  useEffect(() => {
    // New .proto settings forgot the services: they are read again.
    if (shownProto.current === protoKey) return;
    shownProto.current = protoKey;
    loadUnlessLoaded(tab.rel);
  }, [protoKey]);

  const choose = (id: string) => {
    const m = findMethod(services, id);
    updateDraft(tab.rel, (d) => {
      const g = d.grpc ?? { method: '' };
      return { ...d, grpc: { ...g, method: id, message: m ? messageFor(g.message, m.template) : g.message } };
    });
  };

  return (
    <div className="grpc-bar">
      <Select className="grpc-method" aria-label={t('Метод')} value={grpc.method} onChange={(e) => choose(e.target.value)}>
        {!grpc.method && <option value="">— {t('выберите метод')} —</option>}
        {grpc.method && !method && <option value={grpc.method}>{grpc.method}</option>}
        {(services ?? []).map((s) => (
          <optgroup key={s.name} label={s.name}>
            {(s.methods ?? []).map((m) => (
              <option key={methodId(s, m)} value={methodId(s, m)}>
                {methodLabel(m)}
              </option>
            ))}
          </optgroup>
        ))}
      </Select>
      <Button
        height={28}
        icon={tab.grpcLoad === 'failed' ? <RefreshCw size={13} /> : <ListTree size={14} />}
        title={t('Загрузить сервисы (reflection или .proto)')}
        disabled={loading || address === ''}
        busy={loading}
        onClick={() => void loadServices(tab.rel, false)}
      >
        {tab.grpcLoad === 'failed' ? t('Повторить') : t('Методы')}
      </Button>
      {method && (
        <Button
          height={28}
          variant="ghost"
          onClick={() => updateDraft(tab.rel, (d) => ({ ...d, grpc: { ...(d.grpc ?? { method: '' }), message: method.template ?? '{}' } }))}
        >
          {t('Шаблон')}
        </Button>
      )}
      <Checkbox checked={!!grpc.tls} label="TLS" onChange={(tls) => updateDraft(tab.rel, (d) => ({ ...d, grpc: { ...(d.grpc ?? { method: '' }), tls } }))} />
      <span className="grpc-status">
        {loading
          ? t('Загрузка методов…')
          : tab.grpcLoad === 'failed'
            ? t('Не удалось загрузить методы')
            : method
              ? `${method.input ?? ''} → ${method.output ?? ''}`
              : ''}
      </span>
    </div>
  );
}
