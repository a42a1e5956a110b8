// Where the plain-field hints go: the character under the pointer, and the places of the tooltip
// and of the completion list, as pure functions of measured widths and the window's size.

/**
 * The index of the character under `x` (pixels from the text's start), given the width of each
 * prefix; -1 when `x` lies before the text or past its end. A binary search over prefix widths.
 */
export function charIndexAt(length: number, x: number, width: (prefix: number) => number): number {
  if (x < 0 || length === 0 || x >= width(length)) return -1;
  let lo = 0;
  let hi = length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (width(mid) <= x) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

export const TIP_GAP = 4;
export const TIP_RESERVE = 340;

/** The tooltip: 4 px below the field, from 12 px left of the pointer, kept inside the window. */
export function tipPosition(pointerX: number, fieldBottom: number, windowWidth: number): { left: number; top: number } {
  const left = Math.max(TIP_GAP, Math.min(pointerX - 12, windowWidth - TIP_RESERVE));
  return { left, top: fieldBottom + TIP_GAP };
}

export const LIST_WIDTH = 360;
export const LIST_MAX = 264;
export const LIST_ROW = 26;
export const LIST_FOOTER = 30;

/** The completion list under the field at the "{{", or above it when it would pass the bottom. */
export function listPosition(
  braceX: number,
  field: { top: number; bottom: number },
  rows: number,
  windowSize: { width: number; height: number },
): { left: number; top: number; height: number } {
  const height = Math.min(LIST_MAX, rows * LIST_ROW + LIST_FOOTER);
  const left = Math.max(4, Math.min(braceX, windowSize.width - 380));
  const below = field.bottom + 2;
  const top = below + height > windowSize.height - 8 ? field.top - height - 2 : below;
  return { left, top, height };
}
