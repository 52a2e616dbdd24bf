// A failed call as a page reports it: one toast with the page's own words (the log line adds the
// call's error text), and the text the page shows beside the action, which is the call's own text,
// else the same words.
import { presentError } from '../platform/log.js';
import { rejectionText } from './seraluneClient.js';

export function reportedFailure(words, rejection, present = presentError) {
  present(words, rejection);
  return rejectionText(rejection) || words;
}
