import { AppApi } from '../core/api';
import { onCollectionOpen } from '../core/lifecycle';
import { register } from '../frame/registry';
import { RunnerView } from './RunnerView';
import { MockStatusItem, RunStatusItem } from './StatusItems';
import { RunStore } from './store';
import type { Hit } from './types';

register({
  views: { runner: RunnerView },
  statusItems: [RunStatusItem, MockStatusItem],
});

// The mock server only runs while a collection is open; its hits are taken as long as one is.
onCollectionOpen(() => AppApi.on('mock:hit', (hit: Hit) => RunStore.getState().hit(hit)));
