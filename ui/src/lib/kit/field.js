// The common wiring of a kit field: error state, message and its id.
import { isBlank } from './ids.js';

export function fieldState(elementId, error, hint) {
  const inError = !isBlank(error);
  const message = inError ? String(error) : String(hint ?? '');
  return {
    inError,
    message,
    messageId: message ? `${elementId}-message` : undefined,
    variant: inError ? 'error' : 'hint',
  };
}
