// Records of the Git views as the application object sends them (JSON keys).

export interface FileDiff {
  path: string;
  old: string;
  new: string;
  oldName?: string;
  newName?: string;
  oldPath?: string;
}

export interface Commit {
  hash: string;
  short: string;
  author: string;
  email: string;
  /** Seconds since 1970; 0 when unknown. */
  time: number;
  subject: string;
}

export interface FileChange {
  path: string;
  relPath: string;
  origPath?: string;
  status: string;
}

/** A worded description of one changed collection file. */
export interface Described {
  kind: 'request' | 'folder' | 'environment' | 'collection' | 'scenario' | 'other' | string;
  title: string;
  status: 'added' | 'removed' | 'changed' | string;
  changes: { kind: string; text: string }[] | null;
}

export interface ConflictFile {
  path: string;
  relPath: string;
  base: string;
  ours: string;
  theirs: string;
  hasBase: boolean;
  hasOurs: boolean;
  hasTheirs: boolean;
  working: string;
}

export interface FieldConflict {
  path: string;
  base: string;
  ours: string;
  theirs: string;
}

export interface ConflictView {
  file: ConflictFile;
  auto: { content: string; conflicts: FieldConflict[] | null } | null;
  autoErr?: string;
}

export interface GitCredInfo {
  host: string;
  user: string;
}

export type Side = 'ours' | 'theirs';
