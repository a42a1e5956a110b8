// Records that cross the bridge, as the application object encodes them (JSON keys).
// Fields the interface core does not read are typed loosely so that each area can narrow them.

export interface KV {
  name: string;
  value: string;
  disabled?: boolean;
  type?: string;
}

export interface Variable {
  name: string;
  value: string;
  secret?: boolean;
}

export interface Body {
  type: string;
  json?: string;
  text?: string;
  xml?: string;
  form?: KV[];
  multipart?: KV[];
  file?: string;
}

export interface Auth {
  type: string;
  [scheme: string]: unknown;
}

export interface Scripts {
  pre?: string;
  post?: string;
}

export interface ExampleRequest {
  method?: string;
  url?: string;
  headers?: KV[];
  body?: Body;
}

export interface ExampleEvent {
  kind: string;
  data: string;
  name?: string;
  binary?: boolean;
  at?: number;
}

export interface Example {
  name: string;
  status: number;
  headers?: KV[];
  body?: string;
  bodyEncoding?: string;
  request?: ExampleRequest;
  events?: ExampleEvent[];
}

export interface GrpcBlock {
  method: string;
  message?: string;
  protoFiles?: string[];
  importPaths?: string[];
  tls?: boolean;
  metadata?: KV[];
}

/** A request record; as a draft its `url` carries the query too. */
export interface Request {
  relPath: string;
  type?: string;
  name: string;
  seq?: number;
  method?: string;
  url?: string;
  params?: KV[];
  pathVars?: KV[];
  headers?: KV[];
  auth?: Auth;
  body?: Body;
  scripts?: Scripts;
  docs?: string;
  graphql?: { query?: string; variables?: string; operationName?: string };
  websocket?: { messages?: { name: string; body: string }[] };
  grpc?: GrpcBlock;
  examples?: Example[];
}

export interface TreeNode {
  kind: 'folder' | 'request';
  relPath: string;
  name: string;
  type?: string;
  method?: string;
  invalid?: boolean;
  variables?: Variable[];
  examples?: { name: string; status: number }[];
  children?: TreeNode[];
}

export interface Environment {
  fileName: string;
  name: string;
  color?: string;
  variables?: Variable[];
}

export interface Problem {
  relPath: string;
  error: string;
}

export interface Settings {
  name: string;
  variables?: Variable[];
  auth?: Auth;
  scripts?: Scripts;
  style?: Record<string, unknown> | null;
  openapi?: string;
}

export interface CollectionInfo {
  path: string;
  name: string;
  tree: TreeNode;
  settings: Settings;
  environments: Environment[] | null;
  activeEnv: string;
  problems: Problem[] | null;
  current: Record<string, Record<string, string>> | null;
}

export interface UIState {
  openTabs: string[];
  active: string;
  collapsed: string[];
  sidebarWidth: number;
  sidebarTab: string;
}

export interface Config {
  recent: string[] | null;
  lastEnv: Record<string, string> | null;
  timeoutSec: number;
  followRedirects: boolean;
  insecureTLS: boolean;
  skipUpdateCheck: boolean;
  net?: unknown;
  gitCreds?: { host: string; user: string }[] | null;
  language: string;
  baseDir: string;
  theme: string;
  uiState?: Record<string, UIState> | null;
  trustedDirs?: string[];
}

export interface AppInfo {
  version: string;
  os: string;
  arch: string;
}

export interface UpdateInfo {
  available: boolean;
  current: string;
  version: string;
  notes: string;
  canInstall: boolean;
}

/** The result of one send: the response's fields at the top level plus script and contract results. */
export interface Execution {
  method?: string;
  url?: string;
  status?: number;
  statusText?: string;
  headers?: { name: string; value: string }[];
  body?: string;
  bodyEncoding?: string;
  size?: number;
  error?: string;
  cancelled?: boolean;
  timings?: Record<string, number>;
  script?: unknown;
  contract?: unknown;
  [field: string]: unknown;
}

export interface StreamEventBody {
  time: string;
  kind: string;
  data: string;
  name?: string;
  id?: string;
  binary?: boolean;
}

export interface StreamEvent {
  id: string;
  event: StreamEventBody;
}

export interface GitChange {
  path: string;
  relPath: string;
  origPath?: string;
  status: string;
  staged?: boolean;
}

export interface GitStatus {
  branch: string;
  detached: boolean;
  initial: boolean;
  upstream: string;
  ahead: number;
  behind: number;
  changes: GitChange[];
  conflicts: GitChange[];
  merging: boolean;
  mergeMsg?: string;
  rebasing?: boolean;
  remote: string;
  remoteName?: string;
  webUrl?: string;
  remotes?: { name: string; url: string; webUrl: string }[];
  userName?: string;
  userEmail?: string;
  repoRoot?: string;
  prefix?: string;
  otherDirty?: number;
  stashes?: number;
  mergeInto?: { target: string; back: string };
}

export interface GitState {
  repoError?: string;
  untrustedDir?: string;
  available: boolean;
  version: string;
  isRepo: boolean;
  status: GitStatus | null;
  branches: { name: string; remote: boolean; upstream?: string; current?: boolean; commit?: string; time?: number }[];
  hasToken: boolean;
}
