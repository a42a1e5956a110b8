import { register } from '../frame/registry';
import { AgentsDialog } from './AgentsDialog';
import { CookiesDialog } from './CookiesDialog';

register({ dialogs: { cookies: CookiesDialog, agents: AgentsDialog } });
