// Which environment of the answer is the one just saved. A saved one keeps its file name. A new
// one is the file name that was not there before: looking it up by name would find an older
// environment of the same name, and the next save would overwrite that one.

import type { Environment } from '../core/types';

export function savedEnvironment(before: readonly Environment[], after: readonly Environment[], edited: Environment): Environment | undefined {
  if (edited.fileName) return after.find((e) => e.fileName === edited.fileName);
  const known = new Set(before.map((e) => e.fileName));
  const added = after.filter((e) => !known.has(e.fileName));
  const name = edited.name.trim();
  return added.find((e) => e.name === name) ?? added[0] ?? after.findLast((e) => e.name === name);
}
