// The Git panel's snapshot of the repository; operations are added by the Git area.

import type { Handler, StandIn } from '../index';

export default function git(s: StandIn): Record<string, Handler> {
  return {
    GitState: () => (s.state.open ? s.state.git : { available: true, version: s.state.git.version, isRepo: false, status: null, branches: [], hasToken: false }),
    GitFetch: () => s.state.git,
  };
}
