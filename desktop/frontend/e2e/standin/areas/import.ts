// Import: every preview method reads its source into the pending import the way the program's
// importer would for a small Postman export; writing makes a collection or a folder of it.
// `window.__standinImport` lets a test set the next answers (files picked, preview, report).

import type { Handler, StandIn } from '../index';
import * as model from '../model';

interface Pending {
  format: string;
  name: string;
  requests: number;
  folders: number;
  environments: string[];
  warnings: string[];
}

export interface ImportExtra {
  /** What PickImportFile answers. */
  picked: string;
  /** The preview the next successful read gives (the source's name decides otherwise). */
  next?: Partial<Pending>;
  /** What ImportInto reports besides the counts. */
  skipped: string[];
  merged: string[];
}

declare global {
  interface Window {
    __standinImport?: ImportExtra;
  }
}

const base = (path: string) => path.slice(path.replace(/\/+$/, '').lastIndexOf('/') + 1);

export default function importer(s: StandIn): Record<string, Handler> {
  const extra: ImportExtra = { picked: '', skipped: [], merged: [] };
  window.__standinImport = extra;
  let pending: Pending | null = null;

  function read(source: string, format: string): Pending {
    if (/unknown|\.txt$/.test(source)) throw 'неизвестный формат';
    pending = {
      format,
      name: source.replace(/\.(json|ya?ml|har|bru)$/i, '') || 'Imported',
      requests: 3,
      folders: 1,
      environments: [],
      warnings: [],
      ...extra.next,
    };
    return { ...pending };
  }

  function requests(c: model.Collection, folder: string, count: number) {
    for (let i = 1; i <= count; i++) model.createRequest(c, folder, { name: `Imported ${i}`, method: 'GET', url: `https://api.example.com/items/${i}` });
  }

  return {
    PickImportFile: () => extra.picked,
    ImportFromPath: (path: string) => read(base(path), path.endsWith('/') || !base(path).includes('.') ? 'bruno' : 'postman'),
    ImportFromFile: (name: string, text: string) => {
      if (!text.trim()) throw 'пустой текст';
      return read(name, 'postman');
    },
    ImportFromText: (text: string) => {
      if (!text.trim()) throw 'пустой текст';
      return read(text.trim().startsWith('curl') ? 'curl' : 'pasted', text.trim().startsWith('curl') ? 'curl' : 'postman');
    },
    ImportFromURL: (address: string) => {
      if (!/^https?:\/\//.test(address)) throw 'укажите http(s) адрес';
      return read(base(address), 'openapi');
    },
    ImportNew: (parent: string, name: string) => {
      if (!pending) throw 'нечего импортировать';
      if (name.trim()) pending.name = name.trim();
      const path = `${parent.replace(/\/+$/, '')}/${model.slug(pending.name)}`;
      if (s.state.collections.has(path)) throw `папка ${path} не пуста`;
      const c: model.Collection = {
        path,
        name: pending.name,
        settings: { name: pending.name },
        environments: pending.environments.map((env) => ({ fileName: `${model.slug(env)}.yaml`, name: env, variables: [] })),
        items: [],
        requests: new Map(),
        problems: [],
      };
      requests(c, '', pending.requests);
      s.state.collections.set(path, c);
      s.state.open = c;
      return model.info(c, '');
    },
    ImportInto: (parent: string) => {
      const c = s.ws();
      if (!pending) throw 'нечего импортировать';
      const folder = model.createFolder(c, parent, pending.name);
      requests(c, folder, pending.requests);
      return {
        folder,
        requests: pending.requests,
        folders: pending.folders,
        environments: pending.environments.length,
        mergedEnvironments: extra.merged,
        variables: 0,
        skipped: extra.skipped,
      };
    },
  };
}
