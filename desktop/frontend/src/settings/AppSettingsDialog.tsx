// The program's own settings: general, network and proxy, certificates, Git access and about.
// Language and theme apply and are stored at once; everything else waits for "Save". The
// edited state outlives the re-mount that a language change causes.

import clsx from 'clsx';
import { useEffect, useState, type ReactNode } from 'react';
import { Check, FileKey, FolderOpen, Plus, ShieldCheck, Trash2, X } from 'lucide-react';
import { AppApi as api } from '../core/api';
import { openExternal } from '../core/external';
import { AppStore } from '../core/store';
import { applyTheme, themeMode } from '../core/theme';
import type { AppInfo, Config, UpdateInfo } from '../core/types';
import { DOCS } from '../dialogs/site';
import { GitAccessTab } from '../git';
import { k, locale, t } from '../i18n';
import { Alert, Button, Checkbox, Field, FormRow, IconButton, SectionHeading, Select, Spinner, TabStrip } from '../frame/controls';
import { DialogFrame } from '../frame/dialogs/DialogFrame';
import { useFileDropZone, type FileDropDetail } from '../frame/fileDrop';
import { LanguageChoice } from '../frame/LanguageChoice';
import type { DialogProps } from '../frame/registry';
import { leaveAsking } from './leave';
import {
  canTrust,
  certRole,
  commonName,
  isPfx,
  missingCA,
  netText,
  normalizeNet,
  switchKind,
  timeoutOf,
  withDefaults,
  type ClientCertSetting,
  type NetSettings,
  type ServerCerts,
} from './net';
import './settings.css';

type Tab = 'general' | 'network' | 'certs' | 'git' | 'about';

const tabs: { id: Tab; label: string }[] = [
  { id: 'general', label: k('Общие') },
  { id: 'network', label: k('Сеть и прокси') },
  { id: 'certs', label: k('Сертификаты') },
  { id: 'git', label: k('Доступ к Git') },
  { id: 'about', label: k('О программе') },
];

const tabIds = new Set<string>(tabs.map((x) => x.id));

interface Kept {
  tab: Tab;
  config: Config | null;
  configBase: Config | null;
  net: NetSettings | null;
  netBase: string;
  timeoutText: string;
  address: string;
  servers: ServerCerts | null;
  tested: boolean;
}

// By dialog key: a language change re-mounts the dialog, and it carries on where it was.
const kept = new Map<number, Kept>();

function PathField({ value, onChange, kind, label, placeholder }: { value: string; onChange: (path: string) => void; kind: 'ca' | 'cert' | 'key' | 'pfx'; label: string; placeholder?: string }) {
  const zone = useFileDropZone<HTMLDivElement>('path', (detail: FileDropDetail) => {
    if ('paths' in detail && detail.paths[0]) onChange(detail.paths[0]);
  });
  const pick = async () => {
    try {
      const path = await api.pickCertFile(kind);
      if (path) onChange(path);
    } catch (err) {
      AppStore.getState().fail(err);
    }
  };
  return (
    <div ref={zone} className="path-field">
      <Field className="mono" height={28} aria-label={label} placeholder={placeholder} value={value} onChange={(e) => onChange(e.target.value)} />
      <IconButton title={t('Выбрать файл…')} onClick={() => void pick()}>
        <FileKey size={14} />
      </IconButton>
    </div>
  );
}

function ClientCert({ entry, onChange, onRemove }: { entry: ClientCertSetting; onChange: (entry: ClientCertSetting) => void; onRemove: () => void }) {
  const pfx = isPfx(entry);
  const set = (fields: Partial<ClientCertSetting>) => onChange({ ...entry, ...fields });
  return (
    <div className="client-cert">
      <div className="client-cert-head">
        <Field height={28} aria-label={t('Хост')} placeholder="api.corp.example · *.corp.example:8443" value={entry.host} onChange={(e) => set({ host: e.target.value })} />
        <div className="segmented" role="radiogroup">
          <button type="button" role="radio" aria-checked={!pfx} className={clsx(!pfx && 'on')} onClick={() => pfx && onChange(switchKind(entry, false))}>
            {t('PEM: сертификат + ключ')}
          </button>
          <button type="button" role="radio" aria-checked={pfx} className={clsx(pfx && 'on')} onClick={() => !pfx && onChange(switchKind(entry, true))}>
            PFX / P12
          </button>
        </div>
        <IconButton title={t('Удалить сертификат')} onClick={onRemove}>
          <Trash2 size={14} />
        </IconButton>
      </div>
      {pfx ? (
        <PathField kind="pfx" label="PFX / P12" placeholder="~/certs/client.p12" value={entry.pfxFile ?? ''} onChange={(pfxFile) => set({ pfxFile })} />
      ) : (
        <div className="client-cert-pair">
          <PathField kind="cert" label={t('Сертификат')} placeholder="~/certs/client.crt" value={entry.certFile ?? ''} onChange={(certFile) => set({ certFile })} />
          <PathField kind="key" label={t('Ключ')} placeholder="~/certs/client.key" value={entry.keyFile ?? ''} onChange={(keyFile) => set({ keyFile })} />
        </div>
      )}
      <div className="client-cert-pass">
        <Field
          type="password"
          height={28}
          autoComplete="new-password"
          aria-label={t('Пароль')}
          placeholder={entry.hasPassphrase ? t('пароль сохранён (введите, чтобы заменить)') : t('пароль (если есть)')}
          value={entry.passphrase ?? ''}
          onChange={(e) => set({ passphrase: e.target.value })}
        />
        {entry.hasPassphrase && (
          <span className="client-cert-saved">
            <Check size={12} /> {t('пароль сохранён')}
          </span>
        )}
      </div>
    </div>
  );
}

function ServerChain({ answer, address, onTrust, busy }: { answer: ServerCerts; address: string; onTrust: (pem: string, name: string) => void; busy: boolean }) {
  const chain = answer.chain ?? [];
  return (
    <div className="server-chain" data-testid="server-chain">
      <div className={clsx('server-verdict', answer.trusted ? 'ok' : 'bad')}>
        {answer.trusted ? t('Сервер уже доверенный.') : `${t('Сейчас не доверяется')}: ${answer.verifyError}`}
      </div>
      {chain.map((cert, i) => (
        <div key={cert.sha256 + i} className="server-cert">
          <div className="server-cert-main">
            <div>
              <span className="server-cert-role">{t(certRole(i, cert))}</span>: <span className="server-cert-subject">{cert.subject}</span>
            </div>
            <div className="server-cert-meta">
              {t('выдан')} {cert.issuer} · {t('до {date}', { date: new Date(cert.notAfter).toLocaleDateString(locale()) })}
            </div>
            <div className="server-cert-meta mono">SHA-256 {cert.sha256}</div>
          </div>
          {canTrust(answer, cert) && (
            <Button height={24} icon={<ShieldCheck size={13} />} disabled={busy} onClick={() => onTrust(cert.pem, commonName(cert.subject) || address.trim())}>
              {t('Доверять')}
            </Button>
          )}
        </div>
      ))}
      {missingCA(answer) && <Alert tone="warn">{t('Сервер не прислал CA — запросите корневой сертификат у администратора и добавьте файлом.')}</Alert>}
      <div className="hint">{t('Сверьте отпечаток SHA-256 с администратором сервера, прежде чем доверять.')}</div>
    </div>
  );
}

export function AppSettingsDialog({ dialog, close }: DialogProps<'appSettings'>) {
  const key = dialog.key;
  const [state, setState] = useState<Kept>(
    () =>
      kept.get(key) ?? {
        tab: dialog.tab && tabIds.has(dialog.tab) ? (dialog.tab as Tab) : 'general',
        config: null,
        configBase: null,
        net: null,
        netBase: '',
        timeoutText: '',
        address: '',
        servers: null,
        tested: false,
      },
  );
  const update = (change: (s: Kept) => Kept) =>
    setState((s) => {
      const next = change(s);
      kept.set(key, next);
      return next;
    });
  const [busy, setBusy] = useState<'save' | 'test' | 'fetch' | 'trust' | 'update' | null>(null);
  const [appInfo, setAppInfo] = useState<AppInfo | null>(null);

  useEffect(() => {
    // Read once per opening, not again after a language change. Dialogs no longer on the stack
    // leave nothing behind.
    const open = new Set(AppStore.getState().dialogs.map((d) => d.key));
    for (const stale of kept.keys()) if (!open.has(stale)) kept.delete(stale);
    api.appInfo().then(setAppInfo, () => {});
    if (kept.get(key)?.config) return;
    const fail = AppStore.getState().fail;
    api.getConfig().then(
      (config) => update((s) => ({ ...s, config, configBase: config, timeoutText: String(config.timeoutSec) })),
      fail,
    );
    api.getNetSettings<Partial<NetSettings>>().then((answer) => {
      const net = withDefaults(answer);
      update((s) => ({ ...s, net, netBase: netText(net) }));
    }, fail);
  }, []);

  const { tab, config, configBase, net } = state;
  const dirty = (config !== null && JSON.stringify(config) !== JSON.stringify(configBase)) || (net !== null && netText(net) !== state.netBase);
  const setConfig = (fields: Partial<Config>) => update((s) => (s.config ? { ...s, config: { ...s.config, ...fields } } : s));
  const setNet = (change: (net: NetSettings) => NetSettings) => update((s) => (s.net ? { ...s, net: change(s.net), tested: false } : s));
  // Language and theme are stored by their own methods: they are not edits waiting for "Save".
  const stored = (fields: Partial<Config>) =>
    update((s) => ({ ...s, config: s.config && { ...s.config, ...fields }, configBase: s.configBase && { ...s.configBase, ...fields } }));

  const finish = () => {
    kept.delete(key);
    close();
  };

  async function save(): Promise<boolean> {
    const s = AppStore.getState();
    setBusy('save');
    try {
      const cleanNet = state.net ? normalizeNet(state.net) : null;
      if (cleanNet) await api.saveNetSettings(cleanNet);
      // Either half may have failed to load; only what was loaded is written back.
      let config = state.config;
      if (config) {
        const fresh = await api.getConfig();
        config = { ...config, language: fresh.language, theme: fresh.theme };
        await api.saveConfig(config);
      }
      update((x) => ({ ...x, config, configBase: config, ...(cleanNet ? { net: cleanNet, netBase: netText(cleanNet) } : {}) }));
      s.toast(t('Настройки сохранены'));
      return true;
    } catch (err) {
      s.fail(err);
      return false;
    } finally {
      setBusy(null);
    }
  }

  const saveAndClose = () => void save().then((saved) => saved && finish());
  const leave = (then: () => void = finish) => leaveAsking(dirty, save, then);

  const test = async () => {
    if (!state.net) return;
    setBusy('test');
    try {
      await api.testNetSettings(normalizeNet(state.net));
      update((s) => ({ ...s, tested: true }));
    } catch (err) {
      AppStore.getState().fail(err);
    } finally {
      setBusy(null);
    }
  };

  const fetchChain = async (address = state.address) => {
    if (address.trim() === '') return;
    setBusy('fetch');
    try {
      const servers = await api.fetchServerCerts<ServerCerts>(address.trim());
      update((s) => ({ ...s, servers }));
    } catch (err) {
      AppStore.getState().fail(err);
    } finally {
      setBusy(null);
    }
  };

  const trust = async (pem: string, name: string) => {
    const s = AppStore.getState();
    setBusy('trust');
    try {
      const answer = await api.trustCertificate<Partial<NetSettings>>(pem, name);
      const caCerts = answer.caCerts ?? [];
      update((x) => {
        if (!x.net) return x;
        const base = JSON.parse(x.netBase || netText(x.net)) as NetSettings;
        return { ...x, net: { ...x.net, caCerts }, netBase: netText({ ...base, caCerts }) };
      });
      s.toast(t('Сертификат добавлен в доверенные'));
    } catch (err) {
      s.fail(err);
      setBusy(null);
      return;
    }
    setBusy(null);
    await fetchChain();
  };

  const checkUpdates = async () => {
    setBusy('update');
    try {
      const answer = await api.checkForUpdates();
      if (answer.available) {
        window.dispatchEvent(new CustomEvent<UpdateInfo>('corvane:update', { detail: answer }));
        leave();
      } else {
        AppStore.getState().toast(t('У вас последняя версия ({version})', { version: answer.current }));
      }
    } catch (err) {
      AppStore.getState().fail(err);
    } finally {
      setBusy(null);
    }
  };

  const pickBase = async () => {
    try {
      const dir = await api.pickDirectory(t('Папка коллекций'));
      if (dir) setConfig({ baseDir: dir });
    } catch (err) {
      AppStore.getState().fail(err);
    }
  };

  const caZone = useFileDropZone<HTMLDivElement>('path', (detail) => {
    if ('paths' in detail) setNet((n) => ({ ...n, caCerts: [...n.caCerts, ...detail.paths].filter((p) => p.trim() !== '') }));
  });

  let body: ReactNode = null;
  if (tab === 'git') body = <GitAccessTab />;
  else if (tab === 'about')
    body = (
      <>
        <FormRow label={t('Версия')}>
          <div className="settings-static mono">{appInfo ? `${appInfo.version} · ${appInfo.os}/${appInfo.arch}` : ''}</div>
        </FormRow>
        <FormRow label={t('Обновления')}>
          <div className="settings-stack">
            {config && <Checkbox checked={!config.skipUpdateCheck} onChange={(on) => setConfig({ skipUpdateCheck: !on })} label={t('Проверять обновления при запуске')} />}
            <div>
              <Button busy={busy === 'update'} onClick={() => void checkUpdates()}>
                {t('Проверить обновления')}
              </Button>
            </div>
          </div>
        </FormRow>
        <FormRow label={t('Сайт')}>
          <div className="settings-static">
            <a
              href={DOCS}
              onClick={(e) => {
                e.preventDefault();
                openExternal(DOCS);
              }}
            >
              {DOCS.replace(/^https:\/\//, '')}
            </a>
          </div>
        </FormRow>
      </>
    );
  else if (tab === 'general' && config)
    body = (
      <>
        <LanguageChoice value={config.language} onChange={(language) => stored({ language })} />
        <FormRow label={t('Папка коллекций')} hint={t('Здесь создаются новые коллекции и сюда клонируются репозитории. Уже открытые коллекции остаются на своих местах.')}>
          <div className="path-field">
            <Field className="mono" aria-label={t('Папка коллекций')} value={config.baseDir} onChange={(e) => setConfig({ baseDir: e.target.value })} />
            <IconButton title={t('Папка коллекций')} onClick={() => void pickBase()}>
              <FolderOpen size={15} />
            </IconButton>
          </div>
        </FormRow>
        <FormRow label={t('Тема')} hint={t('Светлая, тёмная или как в системе. Переключается сразу.')}>
          <Select
            aria-label={t('Тема')}
            value={themeMode(config.theme)}
            onChange={(e) => {
              const mode = themeMode(e.target.value);
              applyTheme(mode);
              stored({ theme: mode });
              api.setTheme(mode).catch(AppStore.getState().fail);
            }}
          >
            <option value="">{t('Как в системе')}</option>
            <option value="light">{t('Светлая')}</option>
            <option value="dark">{t('Тёмная')}</option>
          </Select>
        </FormRow>
        <FormRow label={t('Таймаут запроса')} hint={t('Сколько ждать ответа, прежде чем прервать запрос.')}>
          <div className="settings-timeout">
            <Field
              type="number"
              min={1}
              max={3600}
              aria-label={t('Таймаут запроса')}
              value={state.timeoutText}
              onChange={(e) => {
                const text = e.target.value;
                update((s) => (s.config ? { ...s, timeoutText: text, config: { ...s.config, timeoutSec: timeoutOf(text) } } : s));
              }}
              onBlur={() => update((s) => ({ ...s, timeoutText: String(s.config?.timeoutSec ?? '') }))}
            />
            <span>{t('секунд')}</span>
          </div>
        </FormRow>
        <FormRow label={t('Запросы')}>
          <div className="settings-stack">
            <Checkbox checked={config.followRedirects} onChange={(followRedirects) => setConfig({ followRedirects })} label={t('Следовать редиректам (3xx)')} />
            <Checkbox
              checked={config.insecureTLS}
              onChange={(insecureTLS) => setConfig({ insecureTLS })}
              label={t('Не проверять SSL-сертификаты')}
              hint={t('Небезопасно. Лучше добавьте корпоративный CA на вкладке «Сертификаты».')}
            />
          </div>
        </FormRow>
      </>
    );
  else if (tab === 'network' && net)
    body = (
      <>
        <FormRow
          label={t('Прокси')}
          hint={t('Применяется к HTTP, GraphQL, WebSocket, SSE, gRPC, OAuth2 и проверке обновлений. Для Git (pull/push) ручной прокси передаётся через HTTPS_PROXY.')}
        >
          <Select aria-label={t('Прокси')} value={net.proxyMode || 'system'} onChange={(e) => setNet((n) => ({ ...n, proxyMode: e.target.value }))}>
            <option value="system">{t('Системный (HTTP_PROXY / HTTPS_PROXY)')}</option>
            <option value="manual">{t('Указать вручную')}</option>
            <option value="none">{t('Без прокси')}</option>
          </Select>
        </FormRow>
        {net.proxyMode === 'manual' && (
          <>
            <FormRow label={t('Адрес прокси')}>
              <Field
                className="mono"
                aria-label={t('Адрес прокси')}
                placeholder="http://user:pass@proxy.corp:3128 · socks5://127.0.0.1:1080"
                value={net.proxyUrl}
                onChange={(e) => setNet((n) => ({ ...n, proxyUrl: e.target.value }))}
              />
            </FormRow>
            <FormRow label={t('Без прокси для')} hint={t('Через запятую: хосты, маски и подсети.')}>
              <Field
                className="mono"
                aria-label={t('Без прокси для')}
                placeholder="localhost, *.corp.example, 10.0.0.0/8, <local>"
                value={net.proxyBypass}
                onChange={(e) => setNet((n) => ({ ...n, proxyBypass: e.target.value }))}
              />
            </FormRow>
          </>
        )}
        <FormRow label={t('Запросы')}>
          <div className="settings-stack">
            <Checkbox checked={!net.disableCookies} onChange={(on) => setNet((n) => ({ ...n, disableCookies: !on }))} label={t('Сохранять и отправлять cookies')} />
            <Checkbox
              checked={net.allowExternalFiles}
              onChange={(allowExternalFiles) => setNet((n) => ({ ...n, allowExternalFiles }))}
              label={t('Разрешить файлы вне папки коллекции')}
              hint={t('По умолчанию запросы отправляют только файлы из репозитория коллекции — чтобы чужая коллекция не смогла выгрузить, например, ~/.ssh.')}
            />
          </div>
        </FormRow>
      </>
    );
  else if (tab === 'certs' && net)
    body = (
      <div className="certs">
        <section ref={caZone} className="certs-section">
          <SectionHeading>{t('Доверенные CA-сертификаты')}</SectionHeading>
          <p className="hint">{t('Для серверов с сертификатами внутреннего центра сертификации (в дополнение к системным).')}</p>
          {net.caCerts.map((path, i) => (
            <div key={i} className="ca-row">
              <PathField kind="ca" label={t('Доверенные CA-сертификаты')} placeholder="/etc/ssl/corp-root-ca.pem" value={path} onChange={(next) => setNet((n) => ({ ...n, caCerts: n.caCerts.map((p, j) => (j === i ? next : p)) }))} />
              <IconButton title={t('Убрать сертификат')} onClick={() => setNet((n) => ({ ...n, caCerts: n.caCerts.filter((_, j) => j !== i) }))}>
                <X size={14} />
              </IconButton>
            </div>
          ))}
          <Button height={24} icon={<Plus size={13} />} onClick={() => setNet((n) => ({ ...n, caCerts: [...n.caCerts, ''] }))}>
            {t('Добавить CA')}
          </Button>
          <div className="server-fetch">
            <div className="server-fetch-label">{t('Загрузить с сервера')}</div>
            <div className="server-fetch-row">
              <Field
                className="mono"
                height={28}
                aria-label={t('Загрузить с сервера')}
                placeholder="git.corp.example:443"
                value={state.address}
                onChange={(e) => {
                  const address = e.target.value;
                  update((s) => ({ ...s, address }));
                }}
                onKeyDown={(e) => {
                  if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
                    e.preventDefault();
                    if (busy === null) void fetchChain();
                  }
                }}
              />
              <Button height={28} disabled={state.address.trim() === '' || busy !== null} busy={busy === 'fetch'} onClick={() => void fetchChain()}>
                {t('Показать сертификаты')}
              </Button>
            </div>
            {state.servers && <ServerChain answer={state.servers} address={state.address} busy={busy !== null} onTrust={(pem, name) => void trust(pem, name)} />}
          </div>
        </section>
        <section className="certs-section">
          <SectionHeading>{t('Клиентские сертификаты (mTLS)')}</SectionHeading>
          <p className="hint">{t('Сертификат отправляется только своему хосту (хост, хост с портом или *.домен). Пароль хранится в системном хранилище паролей.')}</p>
          {net.clientCerts.map((entry, i) => (
            <ClientCert
              key={i}
              entry={entry}
              onChange={(next) => setNet((n) => ({ ...n, clientCerts: n.clientCerts.map((c, j) => (j === i ? next : c)) }))}
              onRemove={() => setNet((n) => ({ ...n, clientCerts: n.clientCerts.filter((_, j) => j !== i) }))}
            />
          ))}
          <Button height={24} icon={<Plus size={13} />} onClick={() => setNet((n) => ({ ...n, clientCerts: [...n.clientCerts, { host: '', certFile: '', keyFile: '' }] }))}>
            {t('Добавить сертификат')}
          </Button>
        </section>
      </div>
    );
  else
    body = (
      <div className="settings-loading">
        <Spinner size={18} />
      </div>
    );

  return (
    <DialogFrame
      title={t('Настройки')}
      size="lg"
      tall
      busy={busy === 'save'}
      onClose={() => leave()}
      footerLeft={
        (tab === 'network' || tab === 'certs') &&
        net && (
          <Button icon={state.tested ? <Check size={13} className="ok-mark" /> : undefined} busy={busy === 'test'} onClick={() => void test()}>
            {t('Проверить сертификаты и прокси')}
          </Button>
        )
      }
      footer={
        <>
          <Button onClick={() => leave()}>{dirty ? t('Отмена') : t('Закрыть')}</Button>
          <Button variant="primary" disabled={!dirty || busy !== null} busy={busy === 'save'} onClick={saveAndClose}>
            {t('Сохранить')}
          </Button>
        </>
      }
    >
      <div className="settings-dialog" data-dialog-kind="appSettings">
        <TabStrip tabs={tabs.map((x) => ({ id: x.id, label: t(x.label) }))} value={tab} onChange={(id) => update((s) => ({ ...s, tab: id as Tab }))} className="settings-tabs" />
        <div className="settings-pane">{body}</div>
      </div>
    </DialogFrame>
  );
}
