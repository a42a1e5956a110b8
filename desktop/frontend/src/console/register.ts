import { register } from '../frame/registry';
import { NetConsole } from './NetConsole';

register({ consolePanel: NetConsole });
