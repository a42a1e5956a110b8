// Bringing another tool's export into the program: a source is read into a preview (the program
// keeps the parsed data as the pending import), then written into the open collection or as a
// new collection.

import clsx from 'clsx';
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { ClipboardPaste, FileText, FolderOpen, Globe, FolderTree } from 'lucide-react';
import { AppApi as api } from '../core/api';
import { AppStore, useApp } from '../core/store';
import type { TreeNode } from '../core/types';
import { k, t, tp } from '../i18n';
import { Alert, Button, Field, FormRow, IconButton, Spinner } from '../frame/controls';
import { DialogFrame } from '../frame/dialogs/DialogFrame';
import type { DialogProps } from '../frame/registry';
import { formatLabel, intoSummary, newSummary, skippedText, summaryText, targetPath } from './rules';
import type { ImportPreview, ImportReport } from './types';
import './import.css';

type Source = 'file' | 'bruno' | 'url' | 'text';

const sources: { id: Source; icon: ReactNode; title: string; text: string }[] = [
  { id: 'file', icon: <FileText size={16} />, title: k('Файл'), text: k('Postman, OpenAPI, Insomnia (JSON/YAML), HAR, окружение Postman, .bru') },
  { id: 'bruno', icon: <FolderTree size={16} />, title: k('Папка Bruno'), text: k('Коллекция Bruno целиком, с окружениями') },
  { id: 'url', icon: <Globe size={16} />, title: k('По ссылке'), text: k('Postman (в т.ч. через API), OpenAPI / Swagger, Insomnia, HAR') },
  { id: 'text', icon: <ClipboardPaste size={16} />, title: k('Вставить текст'), text: k('cURL или JSON') },
];

function folderNameOf(tree: TreeNode | undefined, rel: string): string {
  const walk = (node: TreeNode | undefined): string | undefined => {
    if (!node) return undefined;
    if (node.kind === 'folder' && node.relPath === rel) return node.name;
    for (const child of node.children ?? []) {
      const found = walk(child);
      if (found !== undefined) return found;
    }
    return undefined;
  };
  return walk(tree) ?? rel;
}

function onPlainEnter(action: () => void) {
  return (e: KeyboardEvent) => {
    if (e.key !== 'Enter' || e.nativeEvent.isComposing || e.ctrlKey || e.metaKey || e.altKey || e.shiftKey) return;
    e.preventDefault();
    action();
  };
}

function PreviewBox({ preview }: { preview: ImportPreview }) {
  const envs = preview.environments ?? [];
  const warnings = preview.warnings ?? [];
  return (
    <div className="import-preview" data-testid="import-preview">
      <div className="import-preview-head">
        <span className="import-format">{formatLabel(preview.format)}</span>
        <span className="import-name">{preview.name}</span>
      </div>
      <div className="import-counts">
        <span>{tp(preview.requests, '{n} запрос|{n} запроса|{n} запросов')}</span>
        <span>{tp(preview.folders, '{n} папка|{n} папки|{n} папок')}</span>
        {envs.length > 0 && (
          <span>
            {t('Окружения')}: {envs.join(', ')}
          </span>
        )}
      </div>
      {warnings.length > 0 && (
        <div className="import-warnings" role="note">
          {warnings.map((w, i) => (
            <div key={i}>{w}</div>
          ))}
        </div>
      )}
    </div>
  );
}

export function ImportDialog({ dialog, close }: DialogProps<'import'>) {
  const info = useApp((s) => s.info);
  const parent = dialog.parent ?? '';
  const [source, setSource] = useState<Source>('file');
  const [preview, setPreview] = useState<ImportPreview | null>(null);
  const [reading, setReading] = useState(false);
  const [writing, setWriting] = useState(false);
  const [address, setAddress] = useState('');
  const [header, setHeader] = useState('');
  const [text, setText] = useState('');
  const [target, setTarget] = useState<'into' | 'new'>(info ? 'into' : 'new');
  const [name, setName] = useState('');
  const [folder, setFolder] = useState('');
  const picked = useRef(false);
  // Reads that finish after the dialog moved on to another card are dropped.
  const readSeq = useRef(0);
  const busy = reading || writing;
  const destination = info ? target : 'new';

  async function read(run: () => Promise<ImportPreview>) {
    const seq = ++readSeq.current;
    setReading(true);
    try {
      const answer = await run();
      if (seq !== readSeq.current) return;
      setPreview(answer);
      setName(answer.name ?? '');
    } catch (err) {
      if (seq === readSeq.current) AppStore.getState().fail(err);
    } finally {
      if (seq === readSeq.current) setReading(false);
    }
  }

  useEffect(() => {
    let live = true;
    api.getConfig().then(
      (config) => {
        if (live && !picked.current && config.baseDir) setFolder(config.baseDir);
      },
      () => {},
    );
    if (dialog.path) void read(() => api.importFromPath<ImportPreview>(dialog.path!));
    else if (dialog.file) void read(() => api.importFromFile<ImportPreview>(dialog.file!.name, dialog.file!.text));
    return () => {
      live = false;
    };
    // The dialog reads what it was opened with once.
  }, []);

  const choose = (id: Source) => {
    if (busy) return;
    readSeq.current++;
    setReading(false);
    setSource(id);
    setPreview(null);
  };

  const pickFile = async () => {
    try {
      const path = await api.pickImportFile();
      if (path) await read(() => api.importFromPath<ImportPreview>(path));
    } catch (err) {
      AppStore.getState().fail(err);
    }
  };

  const pickBruno = async () => {
    try {
      const dir = await api.pickDirectory(t('Папка коллекции Bruno'));
      if (dir) await read(() => api.importFromPath<ImportPreview>(dir));
    } catch (err) {
      AppStore.getState().fail(err);
    }
  };

  const loadAddress = () => {
    if (reading || address.trim() === '') return;
    void read(() => api.importFromURL<ImportPreview>(address.trim(), header));
  };

  const parseText = () => {
    if (reading || text.trim() === '') return;
    void read(() => api.importFromText<ImportPreview>(text));
  };

  const pickTarget = async () => {
    try {
      const dir = await api.pickDirectory(t('Где создать коллекцию'));
      if (dir) {
        picked.current = true;
        setFolder(dir);
      }
    } catch (err) {
      AppStore.getState().fail(err);
    }
  };

  const ready = preview !== null && !busy && (destination === 'into' || (folder !== '' && name.trim() !== ''));

  const run = async () => {
    if (!ready || !preview) return;
    const s = AppStore.getState();
    setWriting(true);
    try {
      let parts: string[];
      if (destination === 'new') {
        s.setInfo(await api.importNew(folder, name));
        parts = newSummary(preview);
      } else {
        const report = await api.importInto<ImportReport>(parent);
        s.setInfo(await api.reload());
        const skipped = skippedText(report.skipped);
        if (skipped) s.toast(skipped);
        parts = intoSummary(report);
      }
      s.toast(summaryText(parts));
      close();
    } catch (err) {
      s.fail(err);
      setWriting(false);
    }
  };

  let action: ReactNode = null;
  switch (source) {
    case 'file':
      action = (
        <Button variant="primary" data-autofocus disabled={reading} onClick={() => void pickFile()}>
          {t('Выбрать файл…')}
        </Button>
      );
      break;
    case 'bruno':
      action = (
        <Button variant="primary" data-autofocus disabled={reading} onClick={() => void pickBruno()}>
          {t('Выбрать папку…')}
        </Button>
      );
      break;
    case 'url':
      action = (
        <div className="import-url">
          <div className="import-url-row">
            <Field
              data-autofocus
              className="mono"
              aria-label={t('По ссылке')}
              placeholder="https://api.example.com/openapi.yaml · https://api.getpostman.com/collections/…"
              value={address}
              onChange={(e) => setAddress(e.target.value)}
              onKeyDown={onPlainEnter(loadAddress)}
            />
            <Button variant="primary" height={32} disabled={reading || address.trim() === ''} onClick={loadAddress}>
              {t('Загрузить')}
            </Button>
          </div>
          <Field
            className="mono"
            aria-label={t('Заголовок')}
            placeholder="X-Api-Key: PMAK-…"
            value={header}
            onChange={(e) => setHeader(e.target.value)}
            onKeyDown={onPlainEnter(loadAddress)}
          />
          <div className="hint">
            {t('Для коллекций Postman: Share → Collection link или Postman API с ключом в заголовке X-Api-Key. Учитываются прокси и сертификаты.')}
          </div>
        </div>
      );
      break;
    case 'text':
      action = (
        <div className="import-text">
          <textarea
            data-autofocus
            className="field mono import-textarea"
            spellCheck={false}
            aria-label={t('Вставить текст')}
            placeholder={"curl -X POST https://api.example.com/users -H 'Content-Type: application/json' -d '{\"name\":\"Ann\"}'"}
            value={text}
            onChange={(e) => setText(e.target.value)}
          />
          <div>
            <Button variant="primary" disabled={reading || text.trim() === ''} onClick={parseText}>
              {t('Разобрать')}
            </Button>
          </div>
        </div>
      );
      break;
  }

  const where = destination === 'new' && folder !== '' && name.trim() !== '' ? targetPath(folder, name) : '';

  return (
    <DialogFrame
      title={t('Импорт')}
      size="lg"
      busy={busy}
      onClose={close}
      footer={
        <>
          <Button onClick={close} disabled={busy}>
            {t('Отмена')}
          </Button>
          <Button variant="primary" disabled={!ready} busy={writing} onClick={() => void run()}>
            {t('Импортировать')}
          </Button>
        </>
      }
    >
      <div className="import-dialog" data-dialog-kind="import">
        <div className="import-sources" role="radiogroup" aria-label={t('Импорт')}>
          {sources.map((s) => (
            <button
              key={s.id}
              type="button"
              role="radio"
              aria-checked={source === s.id}
              className={clsx('import-source', source === s.id && 'active')}
              disabled={busy && source !== s.id}
              onClick={() => choose(s.id)}
            >
              <span className="import-source-icon">{s.icon}</span>
              <span className="import-source-title">{t(s.title)}</span>
              <span className="import-source-text">{t(s.text)}</span>
            </button>
          ))}
        </div>

        <div className="import-action">{action}</div>

        {reading && !preview && (
          <div className="import-reading">
            <Spinner /> {t('Читаю…')}
          </div>
        )}

        {preview && (
          <>
            <PreviewBox preview={preview} />
            <div className="import-targets" role="radiogroup">
              {info && (
                <label className={clsx('import-target', destination === 'into' && 'active')}>
                  <input type="radio" name="import-target" checked={destination === 'into'} onChange={() => setTarget('into')} />
                  <span>
                    <span className="import-target-title">
                      {parent
                        ? t('В папку «{folder}» коллекции «{name}»', { folder: folderNameOf(info.tree, parent), name: info.name })
                        : t('В текущую коллекцию «{name}»', { name: info.name })}
                    </span>
                    <span className="hint">{t('Запросы появятся в новой папке; совпадающие окружения дополнятся.')}</span>
                  </span>
                </label>
              )}
              <label className={clsx('import-target', destination === 'new' && 'active')}>
                <input type="radio" name="import-target" checked={destination === 'new'} onChange={() => setTarget('new')} />
                <span className="import-target-title">{t('Новая коллекция')}</span>
              </label>
            </div>
            {destination === 'new' && (
              <div className="import-new">
                <FormRow label={t('Название')}>
                  <Field aria-label={t('Название')} value={name} onChange={(e) => setName(e.target.value)} onKeyDown={onPlainEnter(() => void run())} />
                </FormRow>
                <FormRow label={t('Папка')}>
                  <div className="import-folder">
                    <Field
                      readOnly
                      aria-label={t('Папка')}
                      className="mono"
                      placeholder={t('Папка, в которой создать коллекцию')}
                      value={folder}
                      onClick={() => void pickTarget()}
                    />
                    <IconButton title={t('Выбрать папку')} onClick={() => void pickTarget()}>
                      <FolderOpen size={15} />
                    </IconButton>
                  </div>
                  {where && (
                    <div className="import-where">
                      {t('Будет создана')}: <span className="mono">{where}</span>
                    </div>
                  )}
                </FormRow>
                <Alert>{t('Совет: выберите папку склонированного Git-репозитория — коллекция станет его подпапкой и сразу заработают ветки.')}</Alert>
              </div>
            )}
          </>
        )}
      </div>
    </DialogFrame>
  );
}
