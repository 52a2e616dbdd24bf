// The call a dialog makes: busy while it runs (so the dialog cannot close), its error line
// cleared first and, on failure, set to the call's own text or the dialog's fallback.
// Resolves true when the call succeeded.
import { rejectionText } from '../seraluneClient.js';

export async function runDialogCall({ setBusy, setError, fallback, call }) {
  setBusy(true);
  setError('');
  try {
    await call();
    return true;
  } catch (err) {
    setError(rejectionText(err) || fallback);
    return false;
  } finally {
    setBusy(false);
  }
}
