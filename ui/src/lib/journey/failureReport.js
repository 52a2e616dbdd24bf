// A failed call as a page reports it: one toast with the page's own words (the log line adds the
// call's error text), and the notice the page shows beside the action: the same words first, the
// call's whole error text behind "Details".
import { presentError } from '../platform/log.js';
import { failureNotice } from '../kit/boundedText.js';
import { rejectionText } from './seraluneClient.js';

export function reportedFailure(words, rejection, present = presentError) {
  present(words, rejection);
  return failureNotice(words, rejectionText(rejection));
}
