// The authorization editor of a request, a folder or the collection: the scheme and its form.
// Every edit hands the whole record to the owner; the editor keeps no record of its own.

import { useMemo, type ReactNode } from 'react';
import type { Auth } from '../core/types';
import { CodeEditor } from '../code/CodeEditor';
import { Checkbox, Field, FormRow, Select } from '../frame/controls';
import { t } from '../i18n';
import { blockOf, chooseScheme, editBlock, jwtAlgorithms, jwtLifetime, oauth1Methods, schemes, shownType, type Block } from './auth';
import { OAuth2Editor } from './OAuth2Editor';
import { SecretField } from './SecretField';
import './auth.css';

export interface AuthEditorProps {
  value: Auth | undefined;
  onChange: (auth: Auth) => void;
  /** Offers "inherit"; off in the collection settings. */
  inherit?: boolean;
  /** What keys stored OAuth 2.0 tokens: the request's path, a folder's path and "/", or empty. */
  tokenPath: string;
}

type Set = (fields: Block) => void;
const str = (v: unknown) => (typeof v === 'string' ? v : '');

function Note({ children }: { children: ReactNode }) {
  return <p className="auth-note">{children}</p>;
}

function TextRow({ label, value, onChange, placeholder, hint }: { label: string; value: unknown; onChange: (v: string) => void; placeholder?: string; hint?: ReactNode }) {
  return (
    <FormRow label={label} hint={hint}>
      <Field className="mono" value={str(value)} placeholder={placeholder} onChange={(e) => onChange(e.target.value)} />
    </FormRow>
  );
}

function SecretRow({ label, value, onChange, placeholder, hint }: { label: string; value: unknown; onChange: (v: string) => void; placeholder?: string; hint?: ReactNode }) {
  return (
    <FormRow label={label} hint={hint}>
      <SecretField className="mono" value={str(value)} placeholder={placeholder} onChange={onChange} />
    </FormRow>
  );
}

function KeyArea({ label, value, onChange, placeholder, hint }: { label: string; value: unknown; onChange: (v: string) => void; placeholder: string; hint: ReactNode }) {
  return (
    <FormRow label={label} hint={hint}>
      <textarea className="field auth-key mono" rows={4} spellCheck={false} value={str(value)} placeholder={placeholder} onChange={(e) => onChange(e.target.value)} />
    </FormRow>
  );
}

function Bearer({ b, set }: { b: Block; set: Set }) {
  return (
    <SecretRow
      label={t('Токен')}
      value={b.token}
      placeholder="{{token}}"
      hint={t('Отправляется в заголовке Authorization: Bearer …')}
      onChange={(token) => set({ token })}
    />
  );
}

function Login({ b, set }: { b: Block; set: Set }) {
  const both = (fields: Block) => set({ username: str(b.username), password: str(b.password), ...fields });
  return (
    <>
      <TextRow label={t('Логин')} value={b.username} onChange={(username) => both({ username })} />
      <SecretRow label={t('Пароль')} value={b.password} onChange={(password) => both({ password })} />
    </>
  );
}

function ApiKey({ b, set }: { b: Block; set: Set }) {
  const all = (fields: Block) => set({ key: str(b.key), value: str(b.value), in: str(b.in) || 'header', ...fields });
  return (
    <>
      <TextRow label={t('Имя')} value={b.key} placeholder="X-API-Key" onChange={(key) => all({ key })} />
      <SecretRow label={t('Значение')} value={b.value} placeholder="{{apiKey}}" onChange={(value) => all({ value })} />
      <FormRow label={t('Куда добавить')}>
        <Select value={b.in === 'query' ? 'query' : 'header'} onChange={(e) => all({ in: e.target.value })}>
          <option value="header">{t('В заголовок')}</option>
          <option value="query">{t('В параметры адреса')}</option>
        </Select>
      </FormRow>
    </>
  );
}

function Jwt({ b, set }: { b: Block; set: Set }) {
  const algorithm = (str(b.algorithm) || 'HS256').toUpperCase();
  const hmac = algorithm.startsWith('HS');
  const query = b.addTo === 'query';
  const prefix = b.headerPrefix === undefined ? 'Bearer' : str(b.headerPrefix);
  return (
    <>
      <FormRow label={t('Алгоритм')}>
        <Select value={algorithm} onChange={(e) => set({ algorithm: e.target.value })}>
          {jwtAlgorithms.every((g) => !g.items.includes(algorithm)) && <option value={algorithm}>{algorithm}</option>}
          {jwtAlgorithms.map((g) => (
            <optgroup key={g.group} label={g.group}>
              {g.items.map((a) => (
                <option key={a} value={a}>
                  {a}
                </option>
              ))}
            </optgroup>
          ))}
        </Select>
      </FormRow>
      {hmac ? (
        <>
          <SecretRow
            label={t('Секрет')}
            value={b.secret}
            placeholder="{{jwtSecret}}"
            hint={t('Лучше хранить в секретной переменной окружения, например {{jwtSecret}}.')}
            onChange={(secret) => set({ secret })}
          />
          <FormRow label="">
            <Checkbox checked={!!b.secretBase64} label={t('Секрет закодирован в Base64')} onChange={(secretBase64) => set({ secretBase64 })} />
          </FormRow>
        </>
      ) : (
        <KeyArea
          label={t('Закрытый ключ')}
          value={b.secret}
          placeholder={'{{jwtPrivateKey}}\n-----BEGIN PRIVATE KEY-----'}
          hint={t('PEM (PKCS#8, PKCS#1 или SEC1). Храните ключ в секретной переменной, например {{jwtPrivateKey}}, а не в файле запроса.')}
          onChange={(secret) => set({ secret })}
        />
      )}
      <FormRow label="Payload" hint={t('JSON-объект с данными токена. Переменные {{…}} подставляются при отправке.')}>
        <div className="auth-json">
          <CodeEditor value={str(b.payload)} lang="json" onChange={(payload) => set({ payload })} label="Payload" />
        </div>
      </FormRow>
      <FormRow label={t('Срок действия')} hint={t('В секундах. Добавляет iat и exp, если их нет в payload; 0 — не добавлять.')}>
        <Field
          type="number"
          min={0}
          step={1}
          className="auth-number"
          value={typeof b.expiresIn === 'number' ? b.expiresIn : 0}
          onChange={(e) => set({ expiresIn: jwtLifetime(e.target.value) })}
        />
      </FormRow>
      <FormRow label={t('Заголовки JWT')} hint={t('Необязательно: дополнительные поля заголовка токена, например kid. alg и typ задаются сами.')}>
        <div className="auth-json small">
          <CodeEditor value={str(b.headers)} lang="json" onChange={(headers) => set({ headers })} label={t('Заголовки JWT')} />
        </div>
      </FormRow>
      <FormRow label={t('Куда добавить')}>
        <Select value={query ? 'query' : 'header'} onChange={(e) => set({ addTo: e.target.value })}>
          <option value="header">{t('В заголовок')}</option>
          <option value="query">{t('В параметры адреса')}</option>
        </Select>
      </FormRow>
      {query ? (
        <TextRow label={t('Имя параметра')} value={b.queryParam} placeholder="token" onChange={(queryParam) => set({ queryParam })} />
      ) : (
        <TextRow
          label={t('Префикс')}
          value={prefix}
          hint={t('Заголовок Authorization: {prefix} <токен>. Пустой префикс — только токен.', { prefix })}
          onChange={(headerPrefix) => set({ headerPrefix })}
        />
      )}
    </>
  );
}

function OAuth1({ b, set }: { b: Block; set: Set }) {
  const method = (str(b.signatureMethod) || 'HMAC-SHA1').toUpperCase();
  const rsa = method === 'RSA-SHA1';
  return (
    <>
      <FormRow label={t('Метод подписи')}>
        <Select value={method} onChange={(e) => set({ signatureMethod: e.target.value })}>
          {!(oauth1Methods as readonly string[]).includes(method) && <option value={method}>{method}</option>}
          {oauth1Methods.map((m) => (
            <option key={m} value={m}>
              {m}
            </option>
          ))}
        </Select>
      </FormRow>
      <TextRow label="Consumer Key" value={b.consumerKey} onChange={(consumerKey) => set({ consumerKey })} />
      {rsa ? (
        <KeyArea
          label={t('Закрытый ключ')}
          value={b.consumerSecret}
          placeholder={'{{oauthPrivateKey}}\n-----BEGIN PRIVATE KEY-----'}
          hint={t('PEM-ключ RSA. Храните его в секретной переменной, например {{oauthPrivateKey}}.')}
          onChange={(consumerSecret) => set({ consumerSecret })}
        />
      ) : (
        <SecretRow label="Consumer Secret" value={b.consumerSecret} onChange={(consumerSecret) => set({ consumerSecret })} />
      )}
      <TextRow label={t('Токен доступа')} value={b.token} hint={t('Необязательно.')} onChange={(token) => set({ token })} />
      {!rsa && <SecretRow label="Token Secret" value={b.tokenSecret} onChange={(tokenSecret) => set({ tokenSecret })} />}
      <TextRow label="Realm" value={b.realm} hint={t('Необязательно.')} onChange={(realm) => set({ realm })} />
      <FormRow label={t('Куда добавить')} hint={t('Nonce и timestamp создаются заново при каждой отправке.')}>
        <Select value={b.addTo === 'query' || b.addTo === 'body' ? str(b.addTo) : 'header'} onChange={(e) => set({ addTo: e.target.value })}>
          <option value="header">{t('В заголовок')}</option>
          <option value="query">{t('В параметры адреса')}</option>
          <option value="body">{t('В тело (form-urlencoded)')}</option>
        </Select>
      </FormRow>
    </>
  );
}

function Digest({ b, set }: { b: Block; set: Set }) {
  return (
    <>
      <Note>{t('Запрос отправляется без авторизации; на ответ 401 с вызовом Digest он повторяется с подписанным заголовком (MD5, SHA-256).')}</Note>
      <TextRow label={t('Логин')} value={b.username} onChange={(username) => set({ username })} />
      <SecretRow label={t('Пароль')} value={b.password} onChange={(password) => set({ password })} />
    </>
  );
}

function AwsV4({ b, set }: { b: Block; set: Set }) {
  return (
    <>
      <Note>{t('Каждый запрос подписывается заново: Authorization, X-Amz-Date и X-Amz-Content-Sha256.')}</Note>
      <TextRow label="Access Key" value={b.accessKey} placeholder="{{awsAccessKey}}" onChange={(accessKey) => set({ accessKey })} />
      <SecretRow
        label="Secret Key"
        value={b.secretKey}
        placeholder="{{awsSecretKey}}"
        hint={t('Лучше хранить в секретной переменной окружения.')}
        onChange={(secretKey) => set({ secretKey })}
      />
      <SecretRow
        label="Session Token"
        value={b.sessionToken}
        hint={t('Необязательно: для временных ключей (STS). Отправляется в X-Amz-Security-Token.')}
        onChange={(sessionToken) => set({ sessionToken })}
      />
      <TextRow label={t('Регион')} value={b.region} placeholder="us-east-1" onChange={(region) => set({ region })} />
      <TextRow label={t('Сервис')} value={b.service} placeholder="execute-api" hint={t('Например s3, execute-api, lambda, es.')} onChange={(service) => set({ service })} />
    </>
  );
}

function Ntlm({ b, set }: { b: Block; set: Set }) {
  return (
    <>
      <Note>{t('Для Windows-серверов (IIS, Exchange, SharePoint). Рукопожатие NTLMv2 выполняется при каждой отправке.')}</Note>
      <TextRow label={t('Логин')} value={b.username} placeholder="CORP\user" hint={t('Домен можно указать и в логине.')} onChange={(username) => set({ username })} />
      <SecretRow label={t('Пароль')} value={b.password} onChange={(password) => set({ password })} />
      <TextRow label={t('Домен')} value={b.domain} placeholder="CORP" onChange={(domain) => set({ domain })} />
      <TextRow label={t('Рабочая станция')} value={b.workstation} hint={t('Необязательно.')} onChange={(workstation) => set({ workstation })} />
    </>
  );
}

export function AuthEditor({ value, onChange, inherit = true, tokenPath }: AuthEditorProps) {
  const type = shownType(value, inherit);
  const offered = useMemo(() => schemes.filter((s) => inherit || s.id !== 'inherit'), [inherit]);
  const b = blockOf(value, type);
  const set: Set = (fields) => onChange(editBlock({ ...(value ?? { type }), type }, type, fields));
  let form: ReactNode = null;
  switch (type) {
    case 'inherit':
      form = <Note>{t('Используется авторизация папки или коллекции (настраивается в их настройках).')}</Note>;
      break;
    case 'none':
      form = <Note>{t('Запрос отправляется без авторизации, даже если она задана у папки или коллекции.')}</Note>;
      break;
    case 'bearer':
      form = <Bearer b={b} set={(fields) => onChange({ ...(value ?? { type }), type, bearer: { token: str(fields.token) } })} />;
      break;
    case 'basic':
      form = <Login b={b} set={set} />;
      break;
    case 'apikey':
      form = <ApiKey b={b} set={set} />;
      break;
    case 'jwt':
      form = <Jwt b={b} set={set} />;
      break;
    case 'oauth2':
      form = <OAuth2Editor auth={value} set={set} tokenPath={tokenPath} />;
      break;
    case 'oauth1':
      form = <OAuth1 b={b} set={set} />;
      break;
    case 'digest':
      form = <Digest b={b} set={set} />;
      break;
    case 'awsv4':
      form = <AwsV4 b={b} set={set} />;
      break;
    case 'ntlm':
      form = <Ntlm b={b} set={set} />;
      break;
  }
  return (
    <div className="auth-editor" data-vars="">
      <FormRow label={t('Тип')}>
        <Select value={type} aria-label={t('Тип авторизации')} onChange={(e) => onChange(chooseScheme(value, e.target.value))}>
          {!offered.some((s) => s.id === type) && <option value={type}>{type}</option>}
          {offered.map((s) => (
            <option key={s.id} value={s.id}>
              {t(s.label)}
            </option>
          ))}
        </Select>
      </FormRow>
      <div className="auth-form" data-scheme={type}>
        {form}
      </div>
    </div>
  );
}
