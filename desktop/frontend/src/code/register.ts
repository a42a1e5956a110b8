import { register } from '../frame/registry';
import { VariableFieldCompletion, VariableFieldTooltip } from './FieldHints';

register({ overlays: [VariableFieldTooltip, VariableFieldCompletion] });
