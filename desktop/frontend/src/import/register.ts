import { register } from '../frame/registry';
import { ImportDialog } from './ImportDialog';

register({ dialogs: { import: ImportDialog } });
