// The dialog that creates a request in a folder: a name, a type, and optionally a pasted cURL
// command or address that fills it.

import clsx from 'clsx';
import { useEffect, useRef, useState } from 'react';
import { AppApi } from '../core/api';
import { AppStore, useApp } from '../core/store';
import type { Request, TreeNode } from '../core/types';
import { Button, Field } from '../frame/controls';
import { DialogFrame } from '../frame/dialogs/DialogFrame';
import type { DialogProps } from '../frame/registry';
import { k, t } from '../i18n';
import { buildAddress, parseAddress } from '../core/request';
import { isCurl, requestTypes, shortName } from './requestEdits';

export const CURL_PARSE_DELAY_MS = 200;

const typeCards: { id: string; hint: string }[] = [
  { id: 'http', hint: k('REST и любые HTTP-запросы') },
  { id: 'graphql', hint: k('Запросы со схемой и автодополнением') },
  { id: 'websocket', hint: k('Двусторонний обмен сообщениями') },
  { id: 'sse', hint: k('Поток событий от сервера') },
  { id: 'grpc', hint: k('Reflection или .proto-файлы') },
];

function folderName(tree: TreeNode | undefined, path: string): string {
  const walk = (node: TreeNode | undefined): TreeNode | undefined => {
    if (!node) return undefined;
    if (node.kind === 'folder' && node.relPath === path) return node;
    for (const c of node.children ?? []) {
      const found = walk(c);
      if (found) return found;
    }
    return undefined;
  };
  return walk(tree)?.name ?? path;
}

/** The type a pasted text that is no cURL command asks for, if any. */
export function typeOfPasted(text: string): string | undefined {
  if (/^wss?:\/\//i.test(text)) return 'websocket';
  if (/^grpcs?:\/\//i.test(text)) return 'grpc';
  return undefined;
}

/** The request to create, from the dialog's fields. */
export function draftToCreate(name: string, type: string, text: string, parsed: Request | null): Partial<Request> {
  const trimmed = text.trim();
  const fallback = parsed?.name || shortName(parsed?.url ?? trimmed) || t('Новый запрос');
  const chosen = name.trim() || fallback;
  if (parsed) {
    if (type === 'http') return { ...parsed, name: chosen, type: 'http' };
    const address = parseAddress(parsed.url ?? '');
    return { name: chosen, type, url: buildAddress(address.base, [...address.params, ...(parsed.params ?? [])]), headers: parsed.headers ?? [] };
  }
  if (trimmed) return { name: chosen, type, url: trimmed };
  return { name: chosen, type };
}

function curlPreview(parsed: Request, type: string): string[] {
  const parts: string[] = [];
  const params = (parsed.params ?? []).length;
  const headers = (parsed.headers ?? []).length;
  const body = parsed.body && parsed.body.type !== 'none' ? parsed.body.type : '';
  const auth = parsed.auth && parsed.auth.type !== 'none' && parsed.auth.type !== 'inherit' ? parsed.auth.type : '';
  if (params) parts.push(`${params} ${t('параметров')}`);
  if (headers) parts.push(`${headers} ${t('заголовков')}`);
  if (body) parts.push(`${t('тело')} ${body}`);
  if (auth) parts.push(`${t('авторизация')} ${auth}`);
  const lines = [parts.length ? parts.join(' · ') : t('без заголовков и тела')];
  if (type !== 'http') lines.push(t('для {type} возьмутся только адрес и заголовки', { type: requestTypes.find((x) => x.id === type)?.label ?? type }));
  return lines;
}

export function NewRequestDialog({ dialog, close }: DialogProps<'newRequest'>) {
  const tree = useApp((s) => s.info?.tree);
  const [name, setName] = useState('');
  const [typed, setTyped] = useState(false);
  const [type, setType] = useState('http');
  const [text, setText] = useState('');
  const [parsed, setParsed] = useState<Request | null>(null);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const seq = useRef(0);
  const folder = dialog.folder;
  const title = folder ? t('Новый запрос в «{folder}»', { folder: folderName(tree, folder) }) : t('Новый запрос');

  const propose = (proposal: string) => {
    if (!typed && proposal) setName(proposal);
  };

  useEffect(() => {
    const n = ++seq.current;
    setParsed(null);
    setError('');
    const value = text.trim();
    if (isCurl(value)) {
      const timer = setTimeout(() => {
        AppApi.parseCurl(value).then(
          (request) => {
            if (n !== seq.current) return;
            setParsed(request);
            setType('http');
            propose(request.name || shortName(request.url ?? ''));
          },
          (err: unknown) => n === seq.current && setError(err instanceof Error ? err.message : String(err)),
        );
      }, CURL_PARSE_DELAY_MS);
      return () => clearTimeout(timer);
    }
    const pastedType = typeOfPasted(value);
    if (pastedType) setType(pastedType);
    if (value) propose(shortName(value));
    // The proposal follows the text only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [text]);

  const create = async () => {
    if (busy || error) return;
    setBusy(true);
    const s = AppStore.getState();
    try {
      let from = parsed;
      const value = text.trim();
      if (!from && isCurl(value)) {
        try {
          from = await AppApi.parseCurl(value);
        } catch (err) {
          setError(err instanceof Error ? err.message : String(err));
          return;
        }
      }
      const request = draftToCreate(name, from ? (type === 'http' ? 'http' : type) : type, value, from);
      const created = await AppApi.createRequestFrom(folder, request);
      close();
      s.setInfo(await AppApi.info());
      await s.openRequest(created.relPath);
      if (from) s.toast(t('Запрос создан из cURL'));
    } catch (err) {
      s.fail(err);
    } finally {
      setBusy(false);
    }
  };

  return (
    <DialogFrame
      title={title}
      size="lg"
      busy={busy}
      onClose={close}
      footer={
        <>
          <Button onClick={close}>{t('Отмена')}</Button>
          <Button variant="primary" busy={busy} disabled={!!error} onClick={() => void create()}>
            {t('Создать')}
          </Button>
        </>
      }
    >
      <div className="new-request" data-dialog-kind="newRequest">
        <label className="nr-label" htmlFor="nr-name">
          {t('Название')}
        </label>
        <Field
          id="nr-name"
          data-autofocus
          value={name}
          placeholder={t('Например: Получить пользователя')}
          onChange={(e) => {
            setName(e.target.value);
            setTyped(e.target.value !== '');
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
              e.preventDefault();
              void create();
            }
          }}
        />
        <div className="nr-label">{t('Тип')}</div>
        <div className="nr-types" role="radiogroup" aria-label={t('Тип')}>
          {typeCards.map((card) => {
            const info = requestTypes.find((x) => x.id === card.id)!;
            return (
              <button
                key={card.id}
                type="button"
                role="radio"
                aria-checked={type === card.id}
                className={clsx('nr-type', type === card.id && 'on', `nr-${card.id}`)}
                onClick={() => setType(card.id)}
              >
                <span className="nr-type-name">{card.id === 'sse' ? 'SSE' : info.label}</span>
                <span className="nr-type-hint">{t(card.hint)}</span>
              </button>
            );
          })}
        </div>
        <label className="nr-label" htmlFor="nr-paste">
          {t('Вставить cURL или URL')} <span className="hint">{t('необязательно')}</span>
        </label>
        <textarea
          id="nr-paste"
          className="field nr-paste mono"
          rows={4}
          spellCheck={false}
          value={text}
          placeholder={"curl -X POST https://api.example.com/users -H 'Content-Type: application/json' -d '{\"name\":\"Ann\"}'\nhttps://api.example.com/users · wss://echo.example.com · grpc://localhost:50051"}
          onChange={(e) => setText(e.target.value)}
        />
        {error && (
          <div className="nr-error" role="alert">
            {t('Не удалось разобрать cURL')}: {error}
          </div>
        )}
        {parsed && (
          <div className="nr-preview">
            <div className="mono">
              <b>{parsed.method || 'GET'}</b> {parsed.url}
            </div>
            {curlPreview(parsed, type).map((line, i) => (
              <div key={i} className="hint">
                {line}
              </div>
            ))}
          </div>
        )}
      </div>
    </DialogFrame>
  );
}
