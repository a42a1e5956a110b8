// Writes to one request file run one after another; writes to different files do not wait.

const tails = new Map<string, Promise<unknown>>();

export function pathQueue<T>(path: string, write: () => Promise<T>): Promise<T> {
  const previous = tails.get(path) ?? Promise.resolve();
  const run = previous.then(write, write);
  const tail = run.then(
    () => undefined,
    () => undefined,
  );
  tails.set(path, tail);
  void tail.then(() => {
    if (tails.get(path) === tail) tails.delete(path);
  });
  return run;
}
