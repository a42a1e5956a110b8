import { register } from '../frame/registry';
import { CodegenDialog } from './CodegenDialog';
import { NewRequestDialog } from './NewRequestDialog';
import { RequestEditor } from './RequestEditor';
import { TabBar } from './TabBar';

register({
  tabBar: TabBar,
  requestEditor: RequestEditor,
  dialogs: { newRequest: NewRequestDialog, codegen: CodegenDialog },
});
