// The call a dialog makes: busy while it runs (so the dialog cannot close), its error line
// cleared first and, on failure, reported once: a toast with the dialog's fallback words and the
// cause in the log. The error line shows the call's own text, else the fallback; a dialog that
// hands its own reporter (`present`, a logger's presentError) shows the fallback there instead.
// Resolves true when the call succeeded.
import { reportedFailure } from '../failureReport.js';

export async function runDialogCall({ setBusy, setError, fallback, call, present = null }) {
  setBusy(true);
  setError('');
  try {
    await call();
    return true;
  } catch (err) {
    const shown = reportedFailure(fallback, err, present ?? undefined);
    setError(present ? fallback : shown);
    return false;
  } finally {
    setBusy(false);
  }
}
