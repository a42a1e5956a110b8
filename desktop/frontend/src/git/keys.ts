import type { KeyboardEvent } from 'react';

/** A field's key handler that runs `action` on a plain Enter (the dialogs' default action). */
export function onEnter(action: () => void) {
  return (e: KeyboardEvent<HTMLElement>) => {
    if (e.key !== 'Enter' || e.nativeEvent.isComposing || e.ctrlKey || e.metaKey || e.altKey || e.shiftKey) return;
    e.preventDefault();
    action();
  };
}
