// The body section: the mode bar and the body formatted, as a tree, as it is, previewed or in hex.

import clsx from 'clsx';
import { Copy, Download } from 'lucide-react';
import { memo, useCallback, useMemo, useRef, useState } from 'react';
import { AppApi } from '../core/api';
import { useApp } from '../core/store';
import { copyText } from '../frame/clipboard';
import { Button, Keys } from '../frame/controls';
import { k, t } from '../i18n';
import { formatSize } from '../i18n/format';
import type { CodeLang } from '../code/languages';
import {
  bodyShape,
  decodedSize,
  decodePrefix,
  HEX_FIRST,
  HEX_ROW,
  HEX_STEP,
  hexRow,
  mediaAddress,
  modeFor,
  offeredModes,
  proposedFileName,
  remainingSize,
  type BodyMode,
  type BodyShape,
} from './body';
import { JsonTree } from './JsonTree';
import { LargeTextView } from './LargeTextView';
import { feedText, jsonSource, WORKER_THRESHOLD } from './source';
import { TextView, type TextFeed } from './TextView';
import type { ResponseRecord } from './types';
import { VirtualRows } from './VirtualRows';

const modeLabels: Record<BodyMode, string> = {
  pretty: k('Форматировать'),
  tree: k('Дерево'),
  raw: k('Как есть'),
  preview: k('Просмотр'),
  hex: 'Hex',
};

const HEX_ROW_HEIGHT = 20;

function HexView({ body }: { body: string }) {
  const total = useMemo(() => decodedSize(body), [body]);
  const [length, setLength] = useState(Math.min(total, HEX_FIRST));
  const bytes = useMemo(() => decodePrefix(body, length), [body, length]);
  const remaining = total - bytes.length;
  return (
    <VirtualRows
      className="hex-view mono"
      count={Math.ceil(bytes.length / HEX_ROW)}
      rowHeight={HEX_ROW_HEIGHT}
      row={(i) => <span className="hex-line">{hexRow(bytes, i * HEX_ROW)}</span>}
      footer={
        remaining > 0 && (
          <div className="hex-more">
            <button type="button" className="link-button" onClick={() => setLength(Math.min(total, length + HEX_STEP))}>
              {t('Показать ещё ({n} осталось)', { n: remainingSize(remaining) })}
            </button>
          </div>
        )
      }
    />
  );
}

function Preview({ response, shape }: { response: ResponseRecord; shape: BodyShape }) {
  const body = response.body ?? '';
  if (shape.media === '') {
    // HTML: a frame that may run nothing, submit nothing and go nowhere, with the body as its
    // document (never a data address).
    return <iframe className="response-frame" sandbox="" srcDoc={body} title={t('Просмотр')} referrerPolicy="no-referrer" />;
  }
  const address = mediaAddress(response.contentType, body, shape.binary);
  if (!address) return null;
  switch (shape.media) {
    case 'image':
      return (
        <div className="response-media checkered">
          <img src={address} alt="" />
        </div>
      );
    case 'audio':
      return (
        <div className="response-media">
          <audio controls src={address} />
        </div>
      );
    case 'video':
      return (
        <div className="response-media">
          <video controls src={address} />
        </div>
      );
    default:
      return (
        <object className="response-pdf" type="application/pdf" data={address}>
          <div className="response-none response-pane">
            {t('Встроенный просмотр PDF здесь недоступен — сохраните файл кнопкой «Сохранить» и откройте его.')}
          </div>
        </object>
      );
  }
}

const langs: Record<string, CodeLang> = { json: 'json', html: 'html', xml: 'xml', javascript: 'javascript', text: 'text' };

/** The body as it came, piece by piece. */
function rawFeed(body: string): TextFeed {
  return (push, end) => feedText(body, push, end);
}

/** A code editor for a body of usual size, the large text view past about 1 MB. */
function CodeView({ feed, lang, wrap, large }: { feed: TextFeed; lang: CodeLang; wrap: boolean; large: boolean }) {
  if (large) return <LargeTextView feed={feed} json={lang === 'json'} label={t('Тело ответа')} />;
  return <TextView feed={feed} lang={lang} wrap={wrap} label={t('Тело ответа')} />;
}

function PrettyView({ response, lang, shown }: { response: ResponseRecord; lang: CodeLang; shown: { current: string[] } }) {
  const [failed, setFailed] = useState(false);
  const body = response.body ?? '';
  const feed = useCallback<TextFeed>(
    (push, end) => {
      shown.current = [];
      return jsonSource(response, body).pretty(
        (text) => {
          shown.current.push(text);
          push(text);
        },
        (ok) => {
          if (!ok) setFailed(true);
          end();
        },
      );
    },
    [response, body, shown],
  );
  const raw = useMemo(() => rawFeed(body), [body]);
  return <CodeView feed={failed ? raw : feed} lang={lang} wrap={failed} large={body.length > WORKER_THRESHOLD} />;
}

export const BodyView = memo(function BodyView({ response }: { response: ResponseRecord }) {
  const toast = useApp((s) => s.toast);
  const fail = useApp((s) => s.fail);
  const body = response.body ?? '';
  const shape = bodyShape(response.contentType, response.bodyEncoding);
  const [chosen, setChosen] = useState<BodyMode | undefined>(undefined);
  const mode = modeFor(shape, chosen);
  const modes = offeredModes(shape);
  const pretty = useRef<string[]>([]);
  const raw = useMemo(() => rawFeed(body), [body]);

  if (body === '') {
    return (
      <div className="response-empty-body">
        <div className="empty-title">{t('Пустое тело ответа')}</div>
        {response.status === 204 && <div className="empty-text">{t('Сервер ответил 204 No Content.')}</div>}
      </div>
    );
  }

  const lang = langs[shape.kind];
  const textMode = mode === 'pretty' || mode === 'raw';
  const save = async () => {
    try {
      const path = await AppApi.saveResponseBody(proposedFileName(response.url, response.contentType), body, shape.binary ? 'base64' : 'utf8');
      if (path) toast(t('Сохранено: {path}', { path }));
    } catch (err) {
      fail(err);
    }
  };
  const copy = () => {
    const text = mode === 'pretty' && pretty.current.length > 0 ? pretty.current.join('') : body;
    copyText(text).then(() => toast(t('Скопировано')), fail);
  };

  return (
    <div className="response-body">
      <div className="body-bar">
        <div className="body-modes" role="tablist">
          {modes.map((m) => (
            <button key={m} type="button" role="tab" aria-selected={m === mode} className={clsx('body-mode', m === mode && 'active')} onClick={() => setChosen(m)}>
              {t(modeLabels[m])}
            </button>
          ))}
        </div>
        <span className="body-type mono">
          {response.contentType || t('тип не указан')}
          {shape.binary && ` · ${formatSize(response.size ?? decodedSize(body))}`}
        </span>
        <span className="body-bar-spacer" />
        {textMode && (
          <span className="body-hint">
            <Keys keys="Mod+F" /> — {t('поиск')}
          </span>
        )}
        {!shape.binary && (
          <Button variant="ghost" height={24} icon={<Copy size={13} />} onClick={copy}>
            {t('Копировать тело')}
          </Button>
        )}
        <Button variant="ghost" height={24} icon={<Download size={13} />} onClick={() => void save()}>
          {t('Сохранить в файл')}
        </Button>
      </div>
      <div className="body-content" data-mode={mode}>
        {mode === 'pretty' && <PrettyView response={response} lang={lang} shown={pretty} />}
        {mode === 'raw' && <CodeView feed={raw} lang={lang} wrap large={body.length > WORKER_THRESHOLD} />}
        {mode === 'tree' && <JsonTree source={jsonSource(response, body)} />}
        {mode === 'hex' && <HexView body={body} />}
        {mode === 'preview' && <Preview response={response} shape={shape} />}
      </div>
    </div>
  );
});
