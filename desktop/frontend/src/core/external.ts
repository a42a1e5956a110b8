// Addresses that may leave the page for the system browser: http:, https: and mailto: only.
// The window shell checks the same; a file: or javascript: address must never reach its opener.

const allowed = new Set(['http:', 'https:', 'mailto:']);

export function isExternalAddress(address: string): boolean {
  try {
    return allowed.has(new URL(address).protocol);
  } catch {
    return false;
  }
}

/** Hands the address to the shell, which opens it in the system browser; false when refused. */
export function openExternal(address: string): boolean {
  if (!isExternalAddress(address)) return false;
  window.open(address, '_blank', 'noopener,noreferrer');
  return true;
}
