import { register } from '../frame/registry';
import { ScenarioEditor } from './ScenarioEditor';
import { ScenarioList } from './ScenarioList';

register({ views: { scenario: ScenarioEditor }, belowTree: [ScenarioList] });
