// The common wiring of a kit field: error state, message and its id. The error is a text or a
// failed call's notice (boundedText.js); either shows through the field's message.
import { noticeWords } from './boundedText.js';

export function fieldState(elementId, error, hint) {
  const inError = noticeWords(error) !== '';
  const message = inError ? error : String(hint ?? '');
  return {
    inError,
    message,
    messageId: message ? `${elementId}-message` : undefined,
    variant: inError ? 'error' : 'hint',
  };
}
