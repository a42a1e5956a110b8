// Stream sessions: open answers an id; events are pushed by the test with emit('stream:event').

import type { Handler, StandIn } from '../index';

export default function streams(s: StandIn): Record<string, Handler> {
  let next = 0;
  return {
    StreamOpen: () => {
      s.ws();
      return `s${++next}`;
    },
    StreamClose: (id: string) => {
      s.emit('stream:event', { id, event: { time: new Date().toISOString(), kind: 'close', data: '' } });
    },
  };
}
