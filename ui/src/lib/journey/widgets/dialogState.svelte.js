// The state of one dialog: whether it is open, the fields it was opened with, busy while its
// call runs and the error of the last try. Opening, closing and a successful call all start again
// from the same blank fields, so nothing of an earlier opening shows.
import { runDialogCall } from './dialogCall.js';

export function createDialog(blank) {
  let isOpen = $state(false);
  let busy = $state(false);
  let error = $state('');
  const fields = $state({ ...blank });

  function reset(values) {
    Object.assign(fields, blank, values);
    error = '';
  }

  return {
    get isOpen() {
      return isOpen;
    },
    get busy() {
      return busy;
    },
    get error() {
      return error;
    },
    set error(text) {
      error = text;
    },
    fields,
    open(values = {}) {
      reset(values);
      isOpen = true;
    },
    // Refused while the call runs: the dialog stays until it settles.
    close() {
      if (busy) return;
      reset({});
      isOpen = false;
    },
    // Runs the dialog's call once at a time and closes the dialog when it succeeds. `setError`
    // lets a dialog show its failures in a line the page owns.
    async run({ fallback, call, present = null, setError = (text) => (error = text) }) {
      if (busy) return false;
      return runDialogCall({
        setBusy: (value) => (busy = value),
        setError,
        fallback,
        present,
        call: async () => {
          await call();
          reset({});
          isOpen = false;
        },
      });
    },
  };
}
