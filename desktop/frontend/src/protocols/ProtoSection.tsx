// The .proto settings of a gRPC request: files and import folders, all collection-relative.
// Every change forgets the loaded services, so that they are read again.

import { FilePlus2, X } from 'lucide-react';
import { AppApi } from '../core/api';
import { AppStore, useApp } from '../core/store';
import type { GrpcBlock, Request } from '../core/types';
import { Button, Field, IconButton, SectionHeading } from '../frame/controls';
import { useFileDropZone } from '../frame/fileDrop';
import { t } from '../i18n';
import type { SectionProps } from '../editor/sections';
import { addPaths, keepFilled } from './grpc';

export function ProtoSection({ tab }: SectionProps) {
  const updateDraft = useApp((s) => s.updateDraft);
  const patchTab = useApp((s) => s.patchTab);
  const fail = useApp((s) => s.fail);
  const grpc: GrpcBlock = tab.draft.grpc ?? { method: '' };
  const files = grpc.protoFiles ?? [];
  const imports = grpc.importPaths ?? [];

  const change = (fields: Partial<GrpcBlock>) => {
    updateDraft(tab.rel, (d: Request) => ({ ...d, grpc: { ...(d.grpc ?? { method: '' }), ...fields } }));
    patchTab(tab.rel, { grpcServices: undefined, grpcLoad: undefined });
  };
  const current = () => AppStore.getState().tabs.find((x) => x.rel === tab.rel)?.draft.grpc?.protoFiles ?? [];

  const zone = useFileDropZone<HTMLDivElement>('path', (detail) => {
    if (!('paths' in detail)) return;
    void (async () => {
      const added: string[] = [];
      try {
        for (const path of detail.paths.filter((p) => p.toLowerCase().endsWith('.proto'))) {
          const rel = await AppApi.relPath(path);
          if (rel === path) {
            AppStore.getState().toast(t('Файл {file} вне папки коллекции — положите .proto в репозиторий', { file: path }), 'error');
            return;
          }
          added.push(rel);
        }
      } catch (err) {
        fail(err);
        return;
      }
      if (added.length) change({ protoFiles: addPaths(current(), added) });
    })();
  });

  const pick = async () => {
    try {
      const picked = (await AppApi.pickProtoFiles()) ?? [];
      if (picked.length) change({ protoFiles: addPaths(current(), picked) });
    } catch (err) {
      fail(err);
    }
  };

  return (
    <div ref={zone} className="section-scroll proto-section">
      <p className="auth-note">
        {t('Без .proto-файлов используется server reflection. Если сервер его не поддерживает — добавьте .proto из репозитория (пути хранятся относительно коллекции).')}
      </p>
      <SectionHeading
        tools={
          <Button height={24} variant="ghost" icon={<FilePlus2 size={13} />} onClick={() => void pick()}>
            {t('Добавить .proto')}
          </Button>
        }
      >
        {t('Proto-файлы')}
      </SectionHeading>
      <ul className="proto-files">
        {files.map((file) => (
          <li key={file}>
            <span className="mono">{file}</span>
            <IconButton title={t('Убрать файл')} height={24} onClick={() => change({ protoFiles: files.filter((f) => f !== file) })}>
              <X size={13} />
            </IconButton>
          </li>
        ))}
      </ul>
      <SectionHeading>{t('Папки для import')}</SectionHeading>
      <div className="proto-imports">
        {[...imports, ''].map((path, i) => (
          <Field
            key={i}
            height={28}
            className="mono"
            value={path}
            placeholder={t('protos (папка внутри коллекции)')}
            onChange={(e) => {
              const next = [...imports];
              next[i] = e.target.value;
              change({ importPaths: keepFilled(next) });
            }}
          />
        ))}
      </div>
    </div>
  );
}
