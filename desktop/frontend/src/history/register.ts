import { register } from '../frame/registry';
import { HistoryList } from './HistoryList';

register({ historyPanel: HistoryList });
