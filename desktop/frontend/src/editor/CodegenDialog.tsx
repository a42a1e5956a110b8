// The request as code in one of the snippet languages; the choice is remembered in the browser.

import { Copy } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { AppApi } from '../core/api';
import { toStored } from '../core/request';
import { AppStore, useApp } from '../core/store';
import { CodeEditor } from '../code/CodeEditor';
import { copyText } from '../frame/clipboard';
import { Button, Select, Spinner } from '../frame/controls';
import { DialogFrame } from '../frame/dialogs/DialogFrame';
import type { DialogProps } from '../frame/registry';
import { t } from '../i18n';

export const LANG_KEY = 'corvane.codegen.lang';
const scripted = new Set(['javascript', 'java', 'csharp', 'go', 'php']);

function savedLang(): string {
  try {
    return localStorage.getItem(LANG_KEY) || 'curl';
  } catch {
    return 'curl';
  }
}

export function CodegenDialog({ dialog, close }: DialogProps<'codegen'>) {
  const tab = useApp((s) => s.tabs.find((x) => x.rel === dialog.rel));
  const [langs, setLangs] = useState<{ id: string; label: string; syntax: string }[]>([]);
  const [lang, setLang] = useState(savedLang);
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);
  const seq = useRef(0);

  useEffect(() => {
    AppApi.codegenLangs().then(setLangs, (err: unknown) => AppStore.getState().fail(err));
  }, []);

  useEffect(() => {
    const draft = AppStore.getState().tabs.find((x) => x.rel === dialog.rel)?.draft;
    if (!draft) return;
    const n = ++seq.current;
    setBusy(true);
    AppApi.snippet(toStored(draft), AppStore.getState().info?.activeEnv ?? '', lang).then(
      (text) => {
        if (n !== seq.current) return;
        setCode(text);
        setBusy(false);
      },
      (err: unknown) => {
        if (n !== seq.current) return;
        setCode('');
        setBusy(false);
        AppStore.getState().fail(err);
      },
    );
  }, [lang, dialog.rel]);

  const choose = (id: string) => {
    setLang(id);
    try {
      localStorage.setItem(LANG_KEY, id);
    } catch {
      // The choice then lasts only while the dialog is open.
    }
  };
  const syntax = langs.find((l) => l.id === lang)?.syntax ?? '';

  return (
    <DialogFrame
      title={t('Код запроса')}
      size="xl"
      tall
      onClose={close}
      footerLeft={<span className="hint">{t('Переменные и авторизация подставлены из текущего окружения.')}</span>}
      footer={
        <>
          <Button onClick={close}>{t('Закрыть')}</Button>
          <Button
            variant="primary"
            icon={<Copy size={14} />}
            disabled={code === ''}
            onClick={() => {
              void copyText(code).then(
                () => AppStore.getState().toast(t('Код скопирован')),
                (err: unknown) => AppStore.getState().fail(err),
              );
            }}
          >
            {t('Копировать')}
          </Button>
        </>
      }
    >
      <div className="codegen" data-dialog-kind="codegen">
        <div className="codegen-bar">
          <Select aria-label={t('Язык')} value={lang} onChange={(e) => choose(e.target.value)}>
            {!langs.some((l) => l.id === lang) && <option value={lang}>{lang}</option>}
            {langs.map((l) => (
              <option key={l.id} value={l.id}>
                {l.label}
              </option>
            ))}
          </Select>
          {busy && <Spinner />}
          {!tab && <span className="hint">{dialog.rel}</span>}
        </div>
        <div className="codegen-code">
          <CodeEditor value={code} lang={scripted.has(syntax) ? 'javascript' : 'text'} readOnly variableHints={false} label={t('Код запроса')} />
        </div>
      </div>
    </DialogFrame>
  );
}
