import { register } from '../frame/registry';
import { ResponseViewer } from './ResponseViewer';

register({ responseViewer: ResponseViewer });
