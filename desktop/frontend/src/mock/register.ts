import { register } from '../frame/registry';
import { MockServerView } from './MockServerView';

register({ views: { mock: MockServerView } });
