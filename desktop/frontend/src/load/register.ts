import { register } from '../frame/registry';
import { LoadTestView } from './LoadTestView';

register({ views: { load: LoadTestView } });
