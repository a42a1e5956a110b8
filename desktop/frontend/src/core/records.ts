// The interface's own records: request tabs, views of the main area, dialogs and toasts.

import type { Execution, GitState, Request, StreamEventBody } from './types';

export interface StreamSession {
  id: string;
  open: boolean;
  connecting: boolean;
  events: StreamEventBody[];
}

export interface KeptResponse {
  response: Execution;
  at: number;
}

export interface RequestTab {
  rel: string;
  draft: Request;
  /** `requestSnapshot` of the request as last read from or written to disk. */
  saved: string;
  sending: boolean;
  sendId?: string;
  sendStarted?: number;
  saving?: boolean;
  response?: Execution;
  respAt?: number;
  prevResponses?: KeptResponse[];
  stream?: StreamSession;
  // The request editor's own fields.
  section?: string;
  split?: number;
  docsMode?: string;
  docsFull?: boolean;
  // The response viewer's.
  respView?: string;
  // The GraphQL, gRPC and WebSocket editors'.
  gqlSchema?: string;
  grpcServices?: { name: string; methods?: { name: string; fullName?: string; clientStreaming?: boolean; serverStreaming?: boolean }[] }[];
  grpcLoad?: string;
  wsDraft?: string;
}

/** What the main area shows instead of the active tab. */
export type View =
  | { kind: 'diff'; path: string; commit?: string }
  | { kind: 'conflict'; path: string }
  | { kind: 'example'; rel: string; index: number }
  | { kind: 'mock' }
  | { kind: 'runner'; folder: string }
  | { kind: 'scenario'; rel: string }
  | { kind: 'load'; rel: string }
  | { kind: 'folder'; rel: string };

export type ViewKind = View['kind'];

export interface PromptDialog {
  kind: 'prompt';
  title: string;
  label?: string;
  value?: string;
  okLabel?: string;
  hint?: string;
  ok: (text: string) => void;
}

export interface ConfirmDialog {
  kind: 'confirm';
  title: string;
  message: string;
  danger?: boolean;
  okLabel?: string;
  ok?: () => void;
  cancel?: () => void;
  alt?: { label: string; onClick: () => void };
}

type Retry = () => unknown;

/** Every dialog kind; every property but `kind` goes to the dialog. */
export type DialogRecord =
  | PromptDialog
  | ConfirmDialog
  | { kind: 'shortcuts' }
  | { kind: 'newRequest'; folder: string }
  | { kind: 'codegen'; rel: string }
  | { kind: 'respDiff'; rel: string }
  | { kind: 'envs' }
  | { kind: 'settings' }
  | { kind: 'appSettings'; tab?: string }
  | { kind: 'import'; parent: string; path?: string; file?: { name: string; text: string } }
  | { kind: 'cookies' }
  | { kind: 'agents' }
  | { kind: 'identity'; retry?: Retry }
  | { kind: 'clone' }
  | { kind: 'branch'; from?: string }
  | { kind: 'remote'; init?: boolean }
  | { kind: 'remotes' }
  | { kind: 'gitAuth'; host: string; message: string; retry?: Retry };

export type DialogKind = DialogRecord['kind'];

export type OpenDialog = DialogRecord & { key: number };

export interface Toast {
  id: number;
  text: string;
  kind: 'info' | 'error';
}

export type { GitState };
