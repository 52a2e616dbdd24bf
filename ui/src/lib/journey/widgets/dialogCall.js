// The call a dialog makes: busy while it runs (so the dialog cannot close), its error line
// cleared first and, on failure, reported once: a toast with the dialog's fallback words and the
// cause in the log (through `present`, a logger's presentError, when the dialog hands its own).
// The error line shows the notice: the fallback words, the call's own text behind "Details".
// Resolves true when the call succeeded.
import { reportedFailure } from '../failureReport.js';

export async function runDialogCall({ setBusy, setError, fallback, call, present = null }) {
  setBusy(true);
  setError('');
  try {
    await call();
    return true;
  } catch (err) {
    setError(reportedFailure(fallback, err, present ?? undefined));
    return false;
  } finally {
    setBusy(false);
  }
}
