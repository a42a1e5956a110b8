// The open collection's cookie jar by domain: filter, add, edit and delete cookies. The list is
// read again after every change, so it always shows what the jar holds.

import { useCallback, useEffect, useState } from 'react';
import { Cookie as CookieIcon, Pencil, Plus, Search, Trash2 } from 'lucide-react';
import { AppApi as api } from '../core/api';
import { AppStore } from '../core/store';
import { t, tp } from '../i18n';
import { Button, Checkbox, EmptyBlock, Field, IconButton } from '../frame/controls';
import { DialogFrame } from '../frame/dialogs/DialogFrame';
import type { DialogProps } from '../frame/registry';
import { cookieGroups, expiryText, flagsText, sameCookie } from './cookies';
import type { Cookie } from './types';
import './dialogs.css';

interface Editing {
  /** The cookie as it was; absent for a new one. */
  old?: Cookie;
  draft: Cookie;
}

function EditRow({ editing, onChange, onSave, onCancel }: { editing: Editing; onChange: (c: Cookie) => void; onSave: () => void; onCancel: () => void }) {
  const c = editing.draft;
  const set = (fields: Partial<Cookie>) => onChange({ ...c, ...fields });
  return (
    <div
      className="cookie-edit"
      onKeyDown={(e) => {
        if (e.key === 'Escape') {
          e.preventDefault();
          onCancel();
        }
      }}
    >
      <div className="cookie-edit-fields">
        <Field autoFocus height={28} className="mono" placeholder={t('домен')} aria-label={t('домен')} value={c.domain} onChange={(e) => set({ domain: e.target.value })} />
        <Field height={28} className="mono" placeholder={t('field::имя')} aria-label={t('field::имя')} value={c.name} onChange={(e) => set({ name: e.target.value })} />
        <Field
          height={28}
          className="mono"
          placeholder={t('значение')}
          aria-label={t('значение')}
          value={c.value}
          onChange={(e) => set({ value: e.target.value })}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
              e.preventDefault();
              onSave();
            }
          }}
        />
        <Field height={28} className="mono cookie-path" placeholder="/" aria-label={t('путь')} value={c.path} onChange={(e) => set({ path: e.target.value })} />
      </div>
      <div className="cookie-edit-actions">
        <Checkbox checked={!c.hostOnly} onChange={(on) => set({ hostOnly: !on })} label={t('и поддомены')} />
        <span className="grow" />
        <Button height={24} onClick={onCancel}>
          {t('Отмена')}
        </Button>
        <Button height={24} variant="primary" onClick={onSave}>
          {t('Сохранить')}
        </Button>
      </div>
    </div>
  );
}

export function CookiesDialog({ close }: DialogProps<'cookies'>) {
  const [cookies, setCookies] = useState<Cookie[] | null>(null);
  const [filter, setFilter] = useState('');
  const [editing, setEditing] = useState<Editing | null>(null);

  const load = useCallback(async () => {
    try {
      setCookies((await api.cookiesList<Cookie>()) ?? []);
    } catch (err) {
      AppStore.getState().fail(err);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const change = async (call: () => Promise<unknown>) => {
    try {
      await call();
    } catch (err) {
      AppStore.getState().fail(err);
      return false;
    }
    await load();
    return true;
  };

  const save = async () => {
    if (!editing) return;
    const c = editing.draft;
    if (c.domain.trim() === '' || c.name.trim() === '') {
      AppStore.getState().toast(t('Укажите домен и имя cookie'), 'error');
      return;
    }
    const ok = await change(() => (editing.old ? api.cookieUpdate(editing.old, c) : api.cookieSave(c)));
    if (ok) setEditing(null);
  };

  const askDelete = (message: string, domain: string) =>
    AppStore.getState().openDialog({
      kind: 'confirm',
      danger: true,
      title: t('Удалить cookies'),
      message,
      ok: () => void change(() => api.cookieDelete(domain, '', '')),
    });

  const groups = cookieGroups(cookies ?? [], filter);
  const isEdited = (c: Cookie) => !!editing?.old && sameCookie(editing.old, c);
  const editRow =
    editing &&
    (() => (
      <EditRow
        editing={editing}
        onChange={(draft) => setEditing({ ...editing, draft })}
        onSave={() => void save()}
        onCancel={() => setEditing(null)}
      />
    ));

  return (
    <DialogFrame
      title={t('Cookies коллекции')}
      size="lg"
      tall
      onClose={close}
      footerLeft={
        (cookies?.length ?? 0) > 0 && (
          <Button variant="danger" onClick={() => askDelete(t('Удалить все cookies этой коллекции?'), '')}>
            {t('Удалить все')}
          </Button>
        )
      }
      footer={<Button onClick={close}>{t('Закрыть')}</Button>}
    >
      <div className="cookies" data-dialog-kind="cookies">
        <div className="cookies-tools">
          <div className="cookies-filter">
            <Search size={14} className="cookies-filter-icon" />
            <Field data-autofocus height={28} placeholder={t('Фильтр по домену или имени')} aria-label={t('Фильтр по домену или имени')} value={filter} onChange={(e) => setFilter(e.target.value)} />
          </div>
          <Button
            height={28}
            icon={<Plus size={14} />}
            onClick={() => setEditing({ draft: { name: '', value: '', domain: '', path: '/', hostOnly: true } })}
          >
            {t('Добавить')}
          </Button>
        </div>
        {editing && !editing.old && editRow!()}
        {cookies !== null && groups.length === 0 && !(editing && !editing.old) && (
          filter.trim() ? (
            <EmptyBlock title={t('Ничего не найдено')} />
          ) : (
            <EmptyBlock
              icon={<CookieIcon size={26} />}
              title={t('Cookies нет')}
              text={t('Они появятся, когда сервер установит их через Set-Cookie. Хранятся только на этом компьютере, в Git не попадают.')}
            />
          )
        )}
        {groups.map((group) => (
          <section key={group.domain} className="cookie-domain" data-domain={group.domain}>
            <div className="cookie-domain-head">
              <span className="cookie-domain-name mono">{group.domain}</span>
              <span className="cookie-count">{tp(group.cookies.length, '{n} cookie|{n} cookie|{n} cookie')}</span>
              <span className="grow" />
              <IconButton
                title={t('Удалить cookies домена')}
                height={24}
                onClick={() => askDelete(t('Удалить все cookies домена {domain}?', { domain: group.domain }), group.domain)}
              >
                <Trash2 size={13} />
              </IconButton>
            </div>
            {group.cookies.map((c) =>
              isEdited(c) ? (
                <div key={`${c.name}\u0000${c.path}`}>{editRow!()}</div>
              ) : (
                <div key={`${c.name}\u0000${c.path}`} className="cookie-row" data-name={c.name}>
                  <span className="cookie-name mono">{c.name}</span>
                  <span className="cookie-value mono" title={c.value}>
                    {c.value}
                  </span>
                  <span className="cookie-path mono">{c.path}</span>
                  <span className="cookie-expires" title={expiryText(c.expires)}>{expiryText(c.expires)}</span>
                  <span className="cookie-flags">{flagsText(c)}</span>
                  <IconButton title={t('Изменить')} height={24} onClick={() => setEditing({ old: c, draft: { ...c } })}>
                    <Pencil size={13} />
                  </IconButton>
                  <IconButton title={t('Удалить')} height={24} onClick={() => void change(() => api.cookieDelete(c.domain, c.path, c.name))}>
                    <Trash2 size={13} />
                  </IconButton>
                </div>
              ),
            )}
          </section>
        ))}
      </div>
    </DialogFrame>
  );
}
