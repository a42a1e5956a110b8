import type { ComponentType } from 'react';
import type { DialogKind } from '../../core/records';
import { useApp } from '../../core/store';
import { registry, type DialogProps } from '../registry';
import { ConfirmDialog } from './ConfirmDialog';
import { DialogSlot } from './DialogFrame';
import { PlaceholderDialog } from './PlaceholderDialog';
import { PromptDialog } from './PromptDialog';
import { ShortcutsDialog } from './ShortcutsDialog';

const builtIn: { [K in DialogKind]?: ComponentType<DialogProps<K>> } = {
  prompt: PromptDialog,
  confirm: ConfirmDialog,
  shortcuts: ShortcutsDialog,
};

export function DialogStack() {
  const dialogs = useApp((s) => s.dialogs);
  const closeDialog = useApp((s) => s.closeDialog);
  return (
    <>
      {dialogs.map((dialog, i) => {
        const Component = (registry.dialogs[dialog.kind] ?? builtIn[dialog.kind] ?? PlaceholderDialog) as ComponentType<DialogProps>;
        return (
          <DialogSlot.Provider key={dialog.key} value={{ active: i === dialogs.length - 1 }}>
            <Component dialog={dialog as DialogProps['dialog']} close={() => closeDialog(dialog.key)} />
          </DialogSlot.Provider>
        );
      })}
    </>
  );
}
