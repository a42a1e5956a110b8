import { register } from '../frame/registry';
import { EnvironmentsDialog } from './EnvironmentsDialog';

register({ dialogs: { envs: EnvironmentsDialog } });
