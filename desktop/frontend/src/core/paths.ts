// Collection-relative paths: "/" between parts, "" for the top folder.

/** `path` itself or anything inside it as a folder. */
export function isUnder(path: string, root: string): boolean {
  return path === root || path.startsWith(`${root}/`);
}

/** Where a path goes when `from` is renamed to `to`; unchanged when it lies elsewhere. */
export function mapPath(path: string, from: string, to: string): string {
  if (path === from) return to;
  if (path.startsWith(`${from}/`)) return to + path.slice(from.length);
  return path;
}

/** The folder that holds a path: everything before its last "/", "" when it has none. */
export function parentOf(path: string): string {
  const cut = path.lastIndexOf('/');
  return cut < 0 ? '' : path.slice(0, cut);
}
