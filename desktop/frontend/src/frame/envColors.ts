// Environment colours, used by the status bar, the sidebar and the request editor's badge.

const colors: Record<string, string> = {
  red: '#ef4444',
  amber: '#f59e0b',
  green: '#22c55e',
  blue: '#3b82f6',
  purple: '#a855f7',
};

/** The colour of an environment's `color` value; undefined for any other value. */
export function envColor(name: string | undefined): string | undefined {
  return name ? colors[name] : undefined;
}
