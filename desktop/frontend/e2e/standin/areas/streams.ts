// Stream sessions: StreamOpen pushes the session's "open" event before it answers with the id,
// as a fast server does; sent messages come back as "out" events; tests push the rest with
// emit('stream:event').

import type { Request } from '../../../src/core/types';
import type { Handler, StandIn } from '../index';

export default function streams(s: StandIn): Record<string, Handler> {
  let next = 0;
  const kinds = new Map<string, string>();
  const push = (id: string, kind: string, data: string) => s.emit('stream:event', { id, event: { time: new Date().toISOString(), kind, data } });
  return {
    StreamOpen: (request: Request) => {
      s.ws();
      const id = `s${++next}`;
      const type = request.type ?? 'http';
      if (!['websocket', 'sse', 'grpc'].includes(type)) throw `тип "${type}" не поддерживает потоки`;
      kinds.set(id, type);
      push(id, 'open', type === 'grpc' ? `вызов ${request.grpc?.method ?? ''} открыт` : type === 'websocket' ? 'HTTP/1.1 101 Switching Protocols' : 'HTTP/1.1 200 OK');
      return id;
    },
    StreamSend: (id: string, text: string) => {
      const kind = kinds.get(id);
      if (!kind) throw 'соединение закрыто';
      if (kind === 'sse') throw 'этот поток только принимает данные';
      push(id, 'out', text);
    },
    StreamCloseSend: (id: string) => {
      if (!kinds.has(id)) throw 'соединение закрыто';
    },
    StreamClose: (id: string) => {
      if (!kinds.delete(id)) return;
      push(id, 'close', 'соединение закрыто');
    },
  };
}
