import { AppBridge as call, events } from './bridge';
import { normalizeScenario } from './scenario';
import type {
  AppInfo,
  CollectionInfo,
  Config,
  Environment,
  Execution,
  GitState,
  Request,
  Settings,
  TreeNode,
  UIState,
  UpdateInfo,
} from './types';

// One wrapper per method of the application object, arguments passed unchanged. Results whose
// records belong to another area are generic (`api.gitDiff<FileDiff>(path)`), so that area can
// name its record where it is used.

type Unsubscribe = () => void;

function on(name: string, handler: (payload: any) => void): Unsubscribe {
  const channel = events();
  if (!channel || typeof channel.on !== 'function') return () => {};
  return channel.on(name, handler);
}

/** The shell's file drops: absolute paths and the drop position in CSS pixels. */
function onFileDrop(handler: (paths: string[], x: number, y: number) => void): Unsubscribe {
  const channel = events();
  if (!channel || typeof channel.onFileDrop !== 'function') return () => {};
  return channel.onFileDrop(handler);
}

const git = {
  state: () => call<GitState>('GitState'),
  init: () => call<null>('GitInit'),
  setIdentity: (name: string, email: string) => call<null>('GitSetIdentity', name, email),
  checkout: (branch: string) => call<null>('GitCheckout', branch),
  createBranch: (name: string, from: string) => call<null>('GitCreateBranch', name, from),
  commit: (message: string, push: boolean) => call<null>('GitCommit', message, push),
  fetch: () => call<GitState>('GitFetch'),
  pull: () => call<null>('GitPull'),
  push: () => call<null>('GitPush'),
  pushTo: (remote: string) => call<null>('GitPushTo', remote),
  updateFrom: (branch: string) => call<null>('GitUpdateFrom', branch),
  mergeInto: (target: string) => call<boolean>('GitMergeInto', target),
  abortMerge: () => call<null>('GitAbortMerge'),
  continueMerge: () => call<null>('GitContinueMerge'),
  conflict: <T = unknown>(path: string) => call<T>('GitConflict', path),
  resolveFields: (path: string, choices: Record<string, 'ours' | 'theirs'>) => call<null>('GitResolveFields', path, choices),
  resolveSide: (path: string, side: 'ours' | 'theirs') => call<null>('GitResolveSide', path, side),
  resolveContent: (path: string, content: string) => call<null>('GitResolveContent', path, content),
  diff: <T = unknown>(path: string) => call<T>('GitDiff', path),
  discard: (path: string) => call<null>('GitDiscard', path),
  log: <T = unknown>(limit: number, skip = 0) => call<T[]>('GitLog', limit, skip),
  commitFiles: <T = unknown>(hash: string) => call<T[]>('GitCommitFiles', hash),
  commitDiff: <T = unknown>(hash: string, path: string) => call<T>('GitCommitDiff', hash, path),
  describe: <T = unknown>(path: string, hash: string) => call<T>('GitDescribe', path, hash),
  suggestMessage: () => call<string>('GitSuggestMessage'),
  addRemote: (address: string) => call<null>('GitAddRemote', address),
  setRemote: (name: string, address: string) => call<null>('GitSetRemote', name, address),
  renameRemote: (from: string, to: string) => call<null>('GitRenameRemote', from, to),
  removeRemote: (name: string) => call<null>('GitRemoveRemote', name),
  trust: (folder: string) => call<null>('GitTrust', folder),
  discardAll: () => call<null>('GitDiscardAll'),
  deleteBranch: (name: string, force: boolean) => call<null>('GitDeleteBranch', name, force),
  stash: (message: string) => call<null>('GitStash', message),
  stashPop: () => call<null>('GitStashPop'),
  pullRequestURL: (branch: string) => call<string>('GitPullRequestURL', branch),
  clone: (address: string, parent: string) => call<string>('GitClone', address, parent),
  setToken: (token: string) => call<string>('SetGitHubToken', token),
  credentials: () => call<{ host: string; user: string }[]>('GitCredentials'),
  setCredential: (host: string, user: string, secret: string) => call<null>('GitSetCredential', host, user, secret),
  deleteCredential: (host: string) => call<null>('GitDeleteCredential', host),
};

export const AppApi = {
  // Collections, items, sending, history, style.
  getConfig: () => call<Config>('GetConfig'),
  saveConfig: (config: Partial<Config>) => call<null>('SaveConfig', config),
  initialCollection: () => call<string>('InitialCollection'),
  pickDirectory: (title: string) => call<string>('PickDirectory', title),
  newCollection: (name: string) => call<CollectionInfo>('NewCollection', name),
  openDemo: () => call<CollectionInfo>('OpenDemo'),
  openCollection: (folder: string, create: boolean) => call<CollectionInfo>('OpenCollection', folder, create),
  closeCollection: () => call<null>('CloseCollection'),
  reload: () => call<CollectionInfo>('Reload'),
  info: () => call<CollectionInfo>('Info'),
  removeRecent: (folder: string) => call<string[] | null>('RemoveRecent', folder),
  tree: () => call<TreeNode>('Tree'),
  getRequest: (path: string) => call<Request>('GetRequest', path),
  saveRequest: (request: Request) => call<Request>('SaveRequest', request),
  createRequest: (folder: string, name: string, method: string) => call<Request>('CreateRequest', folder, name, method),
  createRequestFrom: (folder: string, request: Partial<Request>) => call<Request>('CreateRequestFrom', folder, request),
  createFolder: (parent: string, name: string) => call<string>('CreateFolder', parent, name),
  rename: (path: string, name: string) => call<string>('Rename', path, name),
  duplicate: (path: string) => call<Request>('DuplicateRequest', path),
  move: (path: string, folder: string, before: string) => call<string>('MoveItemBefore', path, folder, before),
  remove: (path: string) => call<null>('Delete', path),
  saveSettings: (settings: Settings) => call<CollectionInfo>('SaveSettings', settings),
  formatJSON: (text: string) => call<string>('FormatJSON', text),
  formatCollection: () => call<string[] | null>('FormatCollection'),
  checkStyle: <T = unknown>() => call<T[] | null>('CheckStyle'),
  saveEnvironment: (env: Environment) => call<CollectionInfo>('SaveEnvironment', env),
  deleteEnvironment: (fileName: string) => call<CollectionInfo>('DeleteEnvironment', fileName),
  setActiveEnv: (fileName: string) => call<null>('SetActiveEnv', fileName),
  send: (sendId: string, request: Request, env: string) => call<Execution>('Send', sendId, request, env),
  cancelSend: (sendId: string) => call<null>('CancelSend', sendId),
  history: <T = unknown>() => call<T[] | null>('History'),
  historyRequest: (id: string) => call<Request>('HistoryRequest', id),
  clearHistory: () => call<null>('ClearHistory'),

  // The shell.
  getUIState: () => call<UIState>('GetUIState'),
  saveUIState: (state: UIState) => call<null>('SaveUIState', state),
  setDirtyCount: (count: number) => call<null>('SetDirtyCount', count),
  quit: () => call<null>('Quit'),
  setTheme: (theme: string) => call<null>('SetTheme', theme),
  setLanguage: (language: string) => call<null>('SetLanguage', language),
  systemLanguage: () => call<string>('SystemLanguage'),
  secretsBackend: () => call<string>('SecretsBackend'),
  openPath: (path: string) => call<null>('OpenPath', path),
  renderMarkdown: (text: string) => call<string>('RenderMarkdown', text),
  appInfo: () => call<AppInfo>('GetAppInfo'),
  checkForUpdates: () => call<UpdateInfo>('CheckForUpdates'),
  installUpdate: (flag = false) => call<null>('InstallUpdate', flag),

  // Network settings, certificates, cookies, OAuth 2.0.
  netLog: <T = unknown>() => call<T[] | null>('NetLog'),
  netLogClear: () => call<null>('NetLogClear'),
  getNetSettings: <T = unknown>() => call<T>('GetNetSettings'),
  saveNetSettings: (settings: unknown) => call<null>('SaveNetSettings', settings),
  testNetSettings: (settings: unknown) => call<null>('TestNetSettings', settings),
  fetchServerCerts: <T = unknown>(address: string) => call<T>('FetchServerCerts', address),
  trustCertificate: <T = unknown>(pem: string, name: string) => call<T>('TrustCertificate', pem, name),
  pickCertFile: (kind: 'ca' | 'cert' | 'key' | 'pfx') => call<string>('PickCertFile', kind),
  pickBodyFile: () => call<string>('PickBodyFile'),
  relPath: (path: string) => call<string>('CollectionRelPath', path),
  cookiesList: <T = unknown>() => call<T[] | null>('CookiesList'),
  cookieSave: (cookie: unknown) => call<null>('CookieSave', cookie),
  cookieUpdate: (previous: unknown, next: unknown) => call<null>('CookieUpdate', previous, next),
  cookieDelete: (domain: string, path: string, name: string) => call<null>('CookieDelete', domain, path, name),
  oauth2Status: <T = unknown>(settings: unknown, env: string, path: string) => call<T>('OAuth2Status', settings, env, path),
  oauth2GetToken: <T = unknown>(settings: unknown, env: string, path: string) => call<T>('OAuth2GetToken', settings, env, path),
  oauth2ClearToken: (settings: unknown, env: string, path: string) => call<null>('OAuth2ClearToken', settings, env, path),

  git,

  // Protocols: snippets, files, mock server, GraphQL, gRPC, streams.
  codegenLangs: () => call<{ id: string; label: string; syntax: string }[]>('CodegenLangs'),
  snippet: (request: Request, env: string, lang: string) => call<string>('Snippet', request, env, lang),
  saveTextFile: (name: string, text: string) => call<string>('SaveTextFile', name, text),
  saveResponseBody: (name: string, body: string, encoding: string) => call<string>('SaveResponseBody', name, body, encoding),
  mockStart: <T = unknown>(port: number, env: string) => call<T>('MockStart', port, env),
  mockStop: () => call<null>('MockStop'),
  mockState: <T = unknown>(env: string) => call<T>('MockState', env),
  graphQLSchema: (request: Request, env: string) => call<string>('GraphQLSchema', request, env),
  grpcDescribe: <T = unknown>(request: Request, env: string) => call<T[] | null>('GrpcDescribe', request, env),
  pickProtoFiles: () => call<string[] | null>('PickProtoFiles'),
  streamOpen: (request: Request, env: string) => call<string>('StreamOpen', request, env),
  streamSend: (id: string, text: string, env: string) => call<null>('StreamSend', id, text, env),
  streamCloseSend: (id: string) => call<null>('StreamCloseSend', id),
  streamClose: (id: string) => call<null>('StreamClose', id),

  // Runs, scenarios, load tests, import, agents.
  runCollection: <T = unknown>(request: unknown) => call<T>('RunCollection', request),
  cancelRun: () => call<null>('CancelRun'),
  runList: (folder: string) => call<string[] | null>('RunList', folder),
  loadRun: <T = unknown>(request: unknown) => call<T>('LoadRun', request),
  loadCancel: () => call<null>('LoadCancel'),
  pickDataFile: () => call<string>('PickDataFile'),
  pickSpecFile: () => call<string>('PickSpecFile'),
  scenarios: <T = unknown>() => call<T[] | null>('Scenarios'),
  getScenario: <T = unknown>(path: string) => call<T>('GetScenario', path),
  saveScenario: <T = unknown>(scenario: unknown) => call<T>('SaveScenario', normalizeScenario(scenario)),
  deleteScenario: (path: string) => call<null>('DeleteScenario', path),
  runScenario: <T = unknown>(path: string, env: string, persist: boolean) => call<T>('RunScenario', path, env, persist),
  getFolder: <T = unknown>(path: string) => call<T>('GetFolder', path),
  saveFolder: (path: string, settings: unknown) => call<null>('SaveFolder', path, settings),
  clearCurrent: (scope: string) => call<CollectionInfo>('ClearCurrent', scope),
  pickImportFile: () => call<string>('PickImportFile'),
  importFromPath: <T = unknown>(path: string) => call<T>('ImportFromPath', path),
  importFromText: <T = unknown>(text: string) => call<T>('ImportFromText', text),
  importFromFile: <T = unknown>(name: string, content: string) => call<T>('ImportFromFile', name, content),
  importFromURL: <T = unknown>(address: string, header: string) => call<T>('ImportFromURL', address, header),
  importNew: (parent: string, name: string) => call<CollectionInfo>('ImportNew', parent, name),
  importInto: <T = unknown>(folder: string) => call<T>('ImportInto', folder),
  parseCurl: (text: string) => call<Request>('ParseCurl', text),
  copyAsCurl: (request: Request, env: string) => call<string>('CopyAsCurl', request, env),
  agentSetup: <T = unknown>() => call<T>('AgentSetup'),
  writeMCPConfig: () => call<string>('WriteMCPConfig'),

  // Events.
  on,
  onRunItem: (handler: (item: any) => void) => on('run:item', handler),
  onScenarioItem: (handler: (item: any) => void) => on('scenario:item', handler),
  onFileDrop,
};

export type Api = typeof AppApi;
