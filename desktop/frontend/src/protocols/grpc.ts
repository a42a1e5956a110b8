// The gRPC method bar's helpers: method labels, the template rule and lookups in the services.

import { k, t } from '../i18n';

export interface MethodInfo {
  name: string;
  fullName?: string;
  clientStreaming?: boolean;
  serverStreaming?: boolean;
  input?: string;
  output?: string;
  template?: string;
}

export interface ServiceInfo {
  name: string;
  methods?: MethodInfo[];
}

/** The value a method is stored under in `grpc.method`. */
export function methodId(service: ServiceInfo, method: MethodInfo): string {
  return method.fullName || `${service.name}/${method.name}`;
}

export function findMethod(services: readonly ServiceInfo[] | undefined, id: string): MethodInfo | undefined {
  if (!id) return undefined;
  for (const s of services ?? []) for (const m of s.methods ?? []) if (methodId(s, m) === id || `${s.name}/${m.name}` === id) return m;
  return undefined;
}

export const streamKinds = { both: k('двунаправленный'), server: k('поток ответов'), client: k('поток запросов') };

/** A method's entry: its name, and how it streams. */
export function methodLabel(m: MethodInfo): string {
  if (m.clientStreaming && m.serverStreaming) return `${m.name}  ⇅ ${t(streamKinds.both)}`;
  if (m.serverStreaming) return `${m.name}  ↓ ${t(streamKinds.server)}`;
  if (m.clientStreaming) return `${m.name}  ↑ ${t(streamKinds.client)}`;
  return m.name;
}

/** The message a chosen method brings: its template replaces only an empty or "{}" message. */
export function messageFor(current: string | undefined, template: string | undefined): string {
  const text = (current ?? '').trim();
  if ((text === '' || text === '{}') && template !== undefined && template !== '') return template;
  return current ?? '';
}

/** Entries not blank, in order. */
export function keepFilled(list: readonly string[]): string[] {
  return list.filter((x) => x.trim() !== '');
}

/** Paths added without repeats. */
export function addPaths(list: readonly string[] | undefined, paths: readonly string[]): string[] {
  const out = [...(list ?? [])];
  for (const p of paths) if (!out.includes(p)) out.push(p);
  return out;
}
