import { register } from '../frame/registry';
import { AppSettingsDialog } from './AppSettingsDialog';
import { CollectionSettingsDialog } from './CollectionSettingsDialog';
import { EnvironmentsDialog } from './EnvironmentsDialog';
import { FolderSettingsView } from './FolderSettingsView';

register({
  views: { folder: FolderSettingsView },
  dialogs: { envs: EnvironmentsDialog, settings: CollectionSettingsDialog, appSettings: AppSettingsDialog },
});
