// What a response body is and how it can be shown: its kind, the modes offered, the proposed file
// name, the media address of a preview and the rows of the hex view.

import { t } from '../i18n';

export type TextKind = 'json' | 'html' | 'xml' | 'javascript' | 'text';
export type MediaKind = 'image' | 'audio' | 'video' | 'pdf' | '';
export type BodyMode = 'pretty' | 'tree' | 'raw' | 'preview' | 'hex';

/** The content type without its parameters, lower-cased. */
export function baseType(contentType: string | undefined): string {
  return (contentType ?? '').split(';')[0].trim().toLowerCase();
}

export function textKind(contentType: string | undefined): TextKind {
  const type = (contentType ?? '').toLowerCase();
  for (const kind of ['json', 'html', 'xml', 'javascript'] as const) if (type.includes(kind)) return kind;
  return 'text';
}

export function mediaKind(contentType: string | undefined): MediaKind {
  const type = (contentType ?? '').trim().toLowerCase();
  if (type.startsWith('image/')) return 'image';
  if (type.startsWith('audio/')) return 'audio';
  if (type.startsWith('video/')) return 'video';
  if (type.includes('application/pdf')) return 'pdf';
  return '';
}

export interface BodyShape {
  binary: boolean;
  kind: TextKind;
  media: MediaKind;
}

export function bodyShape(contentType: string | undefined, encoding: string | undefined): BodyShape {
  return { binary: encoding === 'base64', kind: textKind(contentType), media: mediaKind(contentType) };
}

/** The modes offered for a body, in the bar's order. */
export function offeredModes({ binary, kind, media }: BodyShape): BodyMode[] {
  const modes: BodyMode[] = [];
  if (!binary && kind === 'json') modes.push('pretty', 'tree');
  if (!binary) modes.push('raw');
  if ((!binary && kind === 'html') || media !== '') modes.push('preview');
  if (binary) modes.push('hex');
  return modes;
}

export function defaultMode({ binary, kind, media }: BodyShape): BodyMode {
  if (binary) return media !== '' ? 'preview' : 'hex';
  return kind === 'json' ? 'pretty' : 'raw';
}

/** The chosen mode while it is offered, else the default. */
export function modeFor(shape: BodyShape, chosen: BodyMode | undefined): BodyMode {
  return chosen && offeredModes(shape).includes(chosen) ? chosen : defaultMode(shape);
}

const extensions: Record<string, string> = {
  'application/json': 'json',
  'application/pdf': 'pdf',
  'application/xml': 'xml',
  'text/xml': 'xml',
  'text/html': 'html',
  'text/plain': 'txt',
  'text/csv': 'csv',
  'image/svg+xml': 'svg',
  'application/zip': 'zip',
  'application/octet-stream': 'bin',
};

const unsafeRuns = /[^\p{L}\p{N}._-]+/gu;

function extensionFor(contentType: string | undefined): string {
  const type = baseType(contentType);
  if (extensions[type]) return extensions[type];
  const [major, sub = ''] = type.split('/');
  if ((major === 'image' || major === 'audio' || major === 'video') && sub) {
    return sub === 'jpeg' ? 'jpg' : sub.replace(unsafeRuns, '_');
  }
  return type.includes('json') ? 'json' : 'bin';
}

/** The file name offered when a body is saved: the address's last segment with a fitting extension. */
export function proposedFileName(address: string | undefined, contentType: string | undefined): string {
  let segment = '';
  try {
    const parts = new URL(address ?? '').pathname.split('/').filter((p) => p !== '');
    segment = parts.at(-1) ?? '';
  } catch {
    segment = '';
  }
  if (segment !== '') {
    try {
      segment = decodeURIComponent(segment);
    } catch {
      // An escape that does not decode: the segment stays as written.
    }
  }
  let name = segment.replace(unsafeRuns, '_');
  if (name === '') name = 'response';
  if (/\.[\p{L}\p{N}]{1,5}$/u.test(name)) return name;
  return `${name}.${extensionFor(contentType)}`;
}

/** The number of bytes a base64 text holds. */
export function decodedSize(base64: string): number {
  let end = base64.length;
  while (end > 0 && base64[end - 1] === '=') end--;
  return Math.floor((end * 3) / 4);
}

/** The first `count` bytes of a base64 text, decoding only what they need. */
export function decodePrefix(base64: string, count: number): Uint8Array {
  const chars = Math.ceil(count / 3) * 4;
  let text: string;
  try {
    text = atob(base64.slice(0, chars).replace(/\s+/g, ''));
  } catch {
    text = '';
  }
  const n = Math.min(count, text.length);
  const out = new Uint8Array(n);
  for (let i = 0; i < n; i++) out[i] = text.charCodeAt(i);
  return out;
}

export const HEX_FIRST = 65536;
export const HEX_STEP = 262144;
export const HEX_ROW = 16;

const hex2 = (n: number) => n.toString(16).padStart(2, '0');

/** One hex row: offset, sixteen bytes with a gap after the eighth, and the bytes as characters. */
export function hexRow(bytes: Uint8Array, offset: number): string {
  let line = `${offset.toString(16).padStart(8, '0')}  `;
  let chars = '';
  for (let i = 0; i < HEX_ROW; i++) {
    const at = offset + i;
    if (at < bytes.length) {
      const b = bytes[at];
      line += `${hex2(b)} `;
      chars += b >= 32 && b <= 126 ? String.fromCharCode(b) : '.';
    } else {
      line += '   ';
    }
    if (i === 7) line += ' ';
  }
  return `${line} ${chars}`;
}

/** A remaining size in bytes, kilobytes or megabytes with one decimal. */
export function remainingSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} ${t('Б')}`;
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} ${t('КБ')}`;
  return `${(bytes / 1048576).toFixed(1)} ${t('МБ')}`;
}

const mediaTypes = /^(image|audio|video)\/[a-z0-9.+-]+$/;

/**
 * The data address a media preview shows: only for image, audio, video and PDF types, and always
 * of that media type, so that no other document (HTML above all) ever reaches a frame or object.
 */
export function mediaAddress(contentType: string | undefined, body: string, binary: boolean): string | null {
  const media = mediaKind(contentType);
  if (media === '') return null;
  const type = media === 'pdf' ? 'application/pdf' : baseType(contentType);
  if (media !== 'pdf' && !mediaTypes.test(type)) return null;
  return binary ? `data:${type};base64,${body}` : `data:${type};charset=utf-8,${encodeURIComponent(body)}`;
}

/** A JSON body written again with two-space indentation; null when it does not parse. */
export function prettyJSON(body: string): string | null {
  try {
    return JSON.stringify(JSON.parse(body), null, 2) ?? null;
  } catch {
    return null;
  }
}
