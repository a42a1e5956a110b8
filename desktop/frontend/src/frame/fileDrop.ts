// Files dropped on the window. The shell reports a drop with absolute paths; the page's own drop
// event carries the files without paths. Both arrive for one drop, in either order, and the drop
// is handled once: by the zone under the pointer (an element with data-filedrop "path" or
// "text"), else as a collection to open or a file to import.

import { useEffect, useRef } from 'react';
import type { Api } from '../core/api';
import { dirtyTabs, type AppStoreApi } from '../core/store';
import { t } from '../i18n';
import { openImport } from '../sidebar/operations';

export const ZONE_LIFE_MS = 3000;
export const SHELL_REPORT_WINDOW_MS = 1500;
export const SHELL_REPORT_WAIT_MS = 400;

export type FileDropDetail = { paths: string[] } | { file: { name: string; text: string } };

function hasFiles(e: DragEvent): boolean {
  return !!e.dataTransfer && [...e.dataTransfer.types].includes('Files');
}

function zoneOf(target: EventTarget | null): HTMLElement | null {
  return target instanceof Element ? target.closest<HTMLElement>('[data-filedrop]') : null;
}

function deliver(zone: HTMLElement, detail: FileDropDetail) {
  zone.dispatchEvent(new CustomEvent<FileDropDetail>('corvane:filedrop', { bubbles: true, detail }));
}

export function installFileDropRouter(store: AppStoreApi, api: Api, now: () => number = Date.now): () => void {
  let internalDrag = false;
  let marked: HTMLElement | null = null;
  let zone: HTMLElement | null = null;
  let zoneAt = 0;
  let shellAt = 0;
  let waiting: ReturnType<typeof setTimeout> | undefined;

  const clearMarks = () => {
    document.body.classList.remove('file-dragging');
    marked?.classList.remove('filedrop-over');
    marked = null;
  };
  const currentZone = () => (zone && zone.isConnected && now() - zoneAt <= ZONE_LIFE_MS ? zone : null);
  const importOnTop = () => store.getState().dialogs.at(-1)?.kind === 'import';
  const otherDialogOnTop = () => {
    const top = store.getState().dialogs.at(-1);
    return !!top && top.kind !== 'import';
  };

  async function readText(file: File): Promise<string | null> {
    try {
      return await file.text();
    } catch {
      store.getState().toast(t('Не удалось прочитать «{name}». Папку откройте через «Импорт» или «Открыть коллекцию».', { name: file.name }), 'error');
      return null;
    }
  }

  const onDragStart = () => {
    internalDrag = true;
  };
  const onDragEnd = () => {
    internalDrag = false;
  };
  const onDragOver = (e: DragEvent) => {
    if (internalDrag || !hasFiles(e)) return;
    e.preventDefault();
    e.dataTransfer!.dropEffect = 'copy';
    document.body.classList.add('file-dragging');
    const over = zoneOf(e.target);
    if (over !== marked) {
      marked?.classList.remove('filedrop-over');
      marked = over;
      over?.classList.add('filedrop-over');
    }
    if (over) {
      zone = over;
      zoneAt = now();
    }
  };
  const onDragLeave = (e: DragEvent) => {
    if (!e.relatedTarget) clearMarks();
  };
  const onDrop = (e: DragEvent) => {
    if (internalDrag) {
      internalDrag = false;
      return;
    }
    if (!hasFiles(e)) return;
    e.preventDefault();
    const over = zoneOf(e.target) ?? currentZone();
    clearMarks();
    const files = [...(e.dataTransfer?.files ?? [])];
    if (files.length === 0) return;
    if (over?.dataset.filedrop === 'text') {
      zone = null;
      void readText(files[0]).then((text) => text !== null && deliver(over, { file: { name: files[0].name, text } }));
      return;
    }
    if (now() - shellAt <= SHELL_REPORT_WINDOW_MS) return;
    const dropAt = now();
    clearTimeout(waiting);
    waiting = setTimeout(() => {
      if (shellAt >= dropAt) return;
      if (over) {
        zone = null;
        store.getState().toast(t('Не удалось получить путь к файлу — выберите его кнопкой.'), 'error');
        return;
      }
      if (otherDialogOnTop()) return;
      void readText(files[0]).then((text) => text !== null && openImport('', { file: { name: files[0].name, text } }));
    }, SHELL_REPORT_WAIT_MS);
  };

  const onShellDrop = (paths: string[]) => {
    shellAt = now();
    internalDrag = false;
    const target = currentZone();
    clearMarks();
    if (target) {
      zone = null;
      if (target.dataset.filedrop === 'path') deliver(target, { paths });
      return;
    }
    if (paths.length === 0 || otherDialogOnTop()) return;
    const path = paths[0];
    if (importOnTop()) {
      openImport('', { path });
      return;
    }
    const open = () =>
      store
        .getState()
        .openCollectionPath(path, false, true)
        .then((opened) => {
          if (!opened) openImport('', { path });
        });
    // Another collection replaces every tab, so unsaved edits are offered for saving first.
    const s = store.getState();
    if (s.info && s.info.path !== path && dirtyTabs(s).length > 0) void s.withSaved(open);
    else void open();
  };

  window.addEventListener('dragstart', onDragStart);
  window.addEventListener('dragend', onDragEnd);
  window.addEventListener('dragover', onDragOver);
  window.addEventListener('dragleave', onDragLeave);
  window.addEventListener('drop', onDrop);
  const unsubscribe = api.onFileDrop(onShellDrop);
  return () => {
    clearTimeout(waiting);
    clearMarks();
    window.removeEventListener('dragstart', onDragStart);
    window.removeEventListener('dragend', onDragEnd);
    window.removeEventListener('dragover', onDragOver);
    window.removeEventListener('dragleave', onDragLeave);
    window.removeEventListener('drop', onDrop);
    unsubscribe();
  };
}

/** Makes an element a drop zone; the handler gets the paths or the file's text. */
export function useFileDropZone<T extends HTMLElement>(mode: 'path' | 'text', handler: (detail: FileDropDetail) => void) {
  const ref = useRef<T>(null);
  const current = useRef(handler);
  current.current = handler;
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    el.dataset.filedrop = mode;
    const listener = (e: Event) => {
      e.stopPropagation();
      current.current((e as CustomEvent<FileDropDetail>).detail);
    };
    el.addEventListener('corvane:filedrop', listener);
    return () => el.removeEventListener('corvane:filedrop', listener);
  }, [mode]);
  return ref;
}
