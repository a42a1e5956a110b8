// The stream log's pure parts: filtering, the example made of a session, and the downloaded log.

import type { Example, ExampleEvent, Request, StreamEventBody } from '../core/types';

/** Events whose data or name holds the text, ignoring case. */
export function filterEvents(events: readonly StreamEventBody[], text: string): StreamEventBody[] {
  const needle = text.trim().toLowerCase();
  if (needle === '') return [...events];
  return events.filter((e) => (e.data ?? '').toLowerCase().includes(needle) || (e.name ?? '').toLowerCase().includes(needle));
}

/** The events an example keeps: none of kind open or info, `at` counted from the first logged event. */
export function exampleEvents(events: readonly StreamEventBody[]): ExampleEvent[] {
  if (events.length === 0) return [];
  const start = Date.parse(events[0].time);
  const out: ExampleEvent[] = [];
  for (const e of events) {
    if (e.kind === 'open' || e.kind === 'info') continue;
    const event: ExampleEvent = { kind: e.kind, data: e.data ?? '' };
    if (e.name) event.name = e.name;
    if (e.binary) event.binary = true;
    const at = Math.max(0, Math.round(Date.parse(e.time) - start));
    if (Number.isFinite(at) && at > 0) event.at = at;
    out.push(event);
  }
  return out;
}

/** The time of day on a 24-hour clock, with milliseconds when asked. */
export function timeOfDay(time: string, ms = true): string {
  const d = new Date(time);
  if (Number.isNaN(d.getTime())) return '';
  const two = (n: number) => String(n).padStart(2, '0');
  const base = `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
  return ms ? `${base}.${String(d.getMilliseconds()).padStart(3, '0')}` : base;
}

/** A session saved as an example: status 101 for WebSocket, 200 otherwise. */
export function sessionExample(name: string, type: string | undefined, request: Example['request'], events: ExampleEvent[]): Example {
  return { name, status: type === 'websocket' ? 101 : 200, headers: [], body: '', request, events };
}

/** The log's file name: the request name with the characters files cannot hold replaced, and the time. */
export function logFileName(requestName: string, now: Date): string {
  const base = (requestName || 'stream').replace(/[\\/:*?"<>|]+/g, '_');
  const stamp = now.toISOString().slice(0, 19).replace(/[:T]/g, '-');
  return `${base}-${stamp}.json`;
}

/** The log's content: JSON indented by two spaces, ending in a line break. */
export function logContent(draft: Pick<Request, 'name' | 'url'>, events: readonly StreamEventBody[]): string {
  const list = events.map((e) => {
    const out: Record<string, unknown> = { time: e.time, kind: e.kind };
    if (e.name) out.name = e.name;
    if (e.binary) out.binary = true;
    out.data = e.data ?? '';
    return out;
  });
  return `${JSON.stringify({ request: draft.name, url: draft.url ?? '', events: list }, null, 2)}\n`;
}
