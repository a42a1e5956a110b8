import { register } from '../frame/registry';
import { ExampleEditor } from './ExampleEditor';
import { ResponseCompareDialog } from './ResponseCompareDialog';

register({ views: { example: ExampleEditor }, dialogs: { respDiff: ResponseCompareDialog } });
