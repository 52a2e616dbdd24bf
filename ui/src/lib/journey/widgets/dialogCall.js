// The call a dialog makes: busy while it runs (so the dialog cannot close), its error line
// cleared first and, on failure, set to the call's own text or the dialog's fallback. A dialog
// that presents its failures (`present`, a logger's presentError) always shows the fallback and
// hands the cause to the toast and the log instead. Resolves true when the call succeeded.
import { rejectionText } from '../seraluneClient.js';

export async function runDialogCall({ setBusy, setError, fallback, call, present = null }) {
  setBusy(true);
  setError('');
  try {
    await call();
    return true;
  } catch (err) {
    if (present) {
      present(fallback, err);
      setError(fallback);
    } else {
      setError(rejectionText(err) || fallback);
    }
    return false;
  } finally {
    setBusy(false);
  }
}
