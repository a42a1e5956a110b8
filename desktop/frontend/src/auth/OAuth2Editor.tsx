// The OAuth 2.0 form and its token panel: the stored token's state is asked again 400 ms after a
// key field, the environment or the token path changed, and after a reset.

import { useEffect, useRef, useState } from 'react';
import { AppApi } from '../core/api';
import { useApp } from '../core/store';
import type { Auth } from '../core/types';
import { Button, Checkbox, Field, FormRow, Select } from '../frame/controls';
import { locale, t } from '../i18n';
import { expiryOf, oauth2StatusKey, oauth2View, type Block, type TokenInfo } from './auth';
import { SecretField } from './SecretField';

export const STATUS_DELAY_MS = 400;

const str = (v: unknown) => (typeof v === 'string' ? v : '');

function useTokenStatus(block: Block, env: string, path: string, reset: number) {
  const [info, setInfo] = useState<TokenInfo | null>(null);
  const key = oauth2StatusKey(block, env, path);
  const latest = useRef(block);
  latest.current = block;
  useEffect(() => {
    let live = true;
    const timer = setTimeout(() => {
      AppApi.oauth2Status<TokenInfo>(latest.current, env, path).then(
        (next) => live && setInfo(next),
        () => live && setInfo(null),
      );
    }, STATUS_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [key, reset]);
  return [info, setInfo] as const;
}

function TokenPanel({ block, path }: { block: Block; path: string }) {
  const env = useApp((s) => s.info?.activeEnv ?? '');
  const fail = useApp((s) => s.fail);
  const toast = useApp((s) => s.toast);
  const [reset, setReset] = useState(0);
  const [busy, setBusy] = useState(false);
  const [info, setInfo] = useTokenStatus(block, env, path, reset);
  const code = block.grantType === 'authorization_code';

  const get = async () => {
    setBusy(true);
    try {
      setInfo(await AppApi.oauth2GetToken<TokenInfo>(block, env, path));
      toast(t('Токен получен'));
    } catch (err) {
      fail(err);
    } finally {
      setBusy(false);
    }
  };
  const clear = async () => {
    try {
      await AppApi.oauth2ClearToken(block, env, path);
    } catch (err) {
      fail(err);
    }
    setReset((n) => n + 1);
  };

  const has = !!info?.has;
  const expiry = expiryOf(info?.expiresAt);
  return (
    <div className="oauth-panel">
      <div className="oauth-state">
        <span className="oauth-label">{t('Токен')}</span>
        {has ? (
          <span className={info!.valid ? 'oauth-ok' : 'oauth-expired'}>
            {info!.valid ? t('действителен') : t('истёк')}
            {expiry && ` · ${t('до {date}', { date: expiry.toLocaleString(locale(), { hourCycle: 'h23' }) })}`}
          </span>
        ) : (
          <span className="oauth-none">{t('ещё не получен')}</span>
        )}
      </div>
      {has && (
        <div className="oauth-token mono">
          {info!.preview}
          {info!.scope && ` · scope: ${info!.scope}`}
          {info!.refreshable && ` · ${t('обновляется автоматически')}`}
        </div>
      )}
      <div className="oauth-actions">
        <Button variant="primary" busy={busy} onClick={() => void get()}>
          {code ? t('Войти и получить токен') : t('Получить токен')}
        </Button>
        {has && <Button onClick={() => void clear()}>{t('Сбросить')}</Button>}
      </div>
      <p className="auth-note">
        {code
          ? t('Откроется браузер для входа. Токен хранится только у вас и обновляется по refresh token.')
          : t('Токен запрашивается автоматически при отправке и кэшируется до истечения. Хранится только у вас, в Git не попадает.')}{' '}
        {t('Значения вида {{var}} берутся из текущего окружения.')}
      </p>
    </div>
  );
}

export function OAuth2Editor({ auth, set, tokenPath }: { auth: Auth | undefined; set: (fields: Block) => void; tokenPath: string }) {
  const b = oauth2View(auth);
  const grant = str(b.grantType) || 'client_credentials';
  const code = grant === 'authorization_code';
  const password = grant === 'password';
  const text = (label: string, field: string, placeholder?: string) => (
    <FormRow label={label}>
      <Field className="mono" value={str(b[field])} placeholder={placeholder} onChange={(e) => set({ [field]: e.target.value })} />
    </FormRow>
  );
  const secret = (label: string, field: string, placeholder?: string) => (
    <FormRow label={label}>
      <SecretField className="mono" value={str(b[field])} placeholder={placeholder} onChange={(value) => set({ [field]: value })} />
    </FormRow>
  );
  return (
    <>
      <FormRow label={t('Способ получения')}>
        <Select value={grant} onChange={(e) => set({ grantType: e.target.value })}>
          <option value="client_credentials">Client Credentials</option>
          <option value="authorization_code">{t('Authorization Code (вход через браузер)')}</option>
          <option value="password">Password Credentials</option>
        </Select>
      </FormRow>
      {code && text(t('Адрес авторизации'), 'authUrl', 'https://auth.example.com/oauth/authorize')}
      {text(t('Адрес токена'), 'accessTokenUrl', 'https://auth.example.com/oauth/token')}
      {text('Client ID', 'clientId', '{{clientId}}')}
      {secret('Client Secret', 'clientSecret', '{{clientSecret}}')}
      {password && text(t('Логин'), 'username')}
      {password && secret(t('Пароль'), 'password')}
      {text('Scope', 'scope', 'read write')}
      {text('Audience', 'audience', t('необязательно'))}
      {code && text('Redirect URI', 'redirectUri', t('пусто = http://127.0.0.1:<порт>/callback'))}
      {code && (
        <FormRow label="PKCE">
          <Checkbox checked={b.pkce !== false} label={t('Использовать PKCE (рекомендуется)')} onChange={(pkce) => set({ pkce })} />
        </FormRow>
      )}
      <FormRow label={t('Передача клиента')}>
        <Select value={b.clientAuth === 'body' ? 'body' : 'header'} onChange={(e) => set({ clientAuth: e.target.value })}>
          <option value="header">{t('Заголовок Basic Auth')}</option>
          <option value="body">{t('В теле запроса')}</option>
        </Select>
      </FormRow>
      {text(t('Префикс токена'), 'tokenPrefix', 'Bearer')}
      <TokenPanel block={b} path={tokenPath} />
    </>
  );
}
