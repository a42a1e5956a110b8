// The badge of a request: its type for non-HTTP requests, else its method, in its colour.

const typeLabels: Record<string, string> = { graphql: 'GQL', websocket: 'WS', sse: 'SSE', grpc: 'gRPC' };
const shortMethods: Record<string, string> = { DELETE: 'DEL', OPTIONS: 'OPT' };

export function badgeOf(type: string | undefined, method: string | undefined): { label: string; tone: string } {
  if (type && typeLabels[type]) return { label: typeLabels[type], tone: type };
  const m = (method || 'GET').toUpperCase();
  return { label: shortMethods[m] ?? m, tone: m.toLowerCase() };
}

export function RequestBadge({ type, method }: { type?: string; method?: string }) {
  const { label, tone } = badgeOf(type, method);
  return <span className={`req-badge req-${tone}`}>{label}</span>;
}
