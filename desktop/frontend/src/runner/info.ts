// After a run that kept script variables, the collection info carries new current values.

import type { Api } from '../core/api';
import type { AppStoreApi } from '../core/store';

/** Re-reads the info into AppStore while the same collection is open; a failure changes nothing. */
export function rereadInfo(api: Api, app: AppStoreApi): void {
  const path = app.getState().info?.path;
  api.info().then(
    (info) => {
      if (info && info.path === path && app.getState().info?.path === path) app.getState().setInfo(info);
    },
    () => {},
  );
}
