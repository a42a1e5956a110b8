import { translate } from '../i18n';

type Method = (...args: unknown[]) => Promise<unknown>;

/** What the window shell sets up before any page script runs. */
export interface ShellBinding {
  [method: string]: Method | undefined;
}

export interface ShellEvents {
  on(name: string, handler: (payload: unknown) => void): () => void;
  onFileDrop?(handler: (paths: string[], x: number, y: number) => void): () => void;
}

declare global {
  interface Window {
    main?: ShellBinding;
    App?: ShellBinding;
    corvane?: ShellEvents;
  }
}

export function binding(): ShellBinding | undefined {
  if (typeof window === 'undefined') return undefined;
  return window.main ?? window.App;
}

export function events(): ShellEvents | undefined {
  if (typeof window === 'undefined') return undefined;
  return window.corvane;
}

/** Text of a rejection: the shell rejects with a plain string; anything else is made text. */
export function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  if (reason && typeof reason === 'object' && 'message' in reason) return String((reason as { message: unknown }).message);
  return String(reason);
}

/** The one call path to the application object. */
export function AppBridge<T = unknown>(name: string, ...args: unknown[]): Promise<T> {
  const method = binding()?.[name];
  if (typeof method !== 'function') return Promise.reject(new Error(translate('Нет связи с приложением')));
  let result: Promise<unknown>;
  try {
    result = Promise.resolve(method(...args));
  } catch (err) {
    return Promise.reject(new Error(errorText(err)));
  }
  return result.then(
    (value) => value as T,
    (reason: unknown) => {
      throw new Error(errorText(reason));
    },
  );
}
