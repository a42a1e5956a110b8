// Text to the clipboard; the page's own copy command where the clipboard interface is refused.
//
// WebKit allows a clipboard write only while the press that asked for it is being handled: text
// that first comes from the program (an await later) is refused. Such text is passed as a
// promise and handed over at once as a clipboard item that the browser waits for.

import { t } from '../i18n';

function clipboardItem(text: Promise<string>): ClipboardItem[] | null {
  if (typeof ClipboardItem === 'undefined' || !navigator.clipboard?.write) return null;
  const blob = text.then((value) => new Blob([value], { type: 'text/plain' }));
  // A failed answer is reported by the caller's await; the item's copy of it is not a second error.
  blob.catch(() => {});
  return [new ClipboardItem({ 'text/plain': blob })];
}

export async function copyText(text: string | Promise<string>): Promise<void> {
  if (typeof text !== 'string') {
    // Before the first await: still inside the press.
    const items = clipboardItem(text);
    const written = items ? navigator.clipboard.write(items).then(() => true, () => false) : Promise.resolve(false);
    const value = await text;
    if (await written) return;
    text = value;
  }
  try {
    await navigator.clipboard.writeText(text);
    return;
  } catch {
    // Falls through to the copy command.
  }
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.appendChild(area);
  area.select();
  const copied = document.execCommand('copy');
  area.remove();
  if (!copied) throw t('Не удалось скопировать в буфер обмена');
}
