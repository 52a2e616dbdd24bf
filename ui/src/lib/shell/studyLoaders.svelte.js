// The shell's three loaders of the study area (the study catalogue, the partner journal and the
// book reader's catalogue with the user settings) and the state they fill. Each succeeds at most
// once per program run; a call while one runs shares its promise.
import * as api from '../platform/wrappers.js';
import { ensureReaderSession } from '../platform/session.js';
import { createOnceLoader } from './loaders.js';

export function createStudyLoaders(translate) {
  const studyCatalog = $state({ paths: [], resources: [], loading: false, error: '' });
  const journal = $state({ entries: [], usingCachedContent: false, loading: false, error: '' });
  const reader = $state({ catalog: null, settings: {}, loading: false, error: '' });

  const loadStudyCatalog = createOnceLoader(async () => {
    studyCatalog.loading = true;
    studyCatalog.error = '';
    try {
      const catalog = await api.loadStudyCatalog();
      if (!catalog.paths.length || !catalog.resources.length) throw new Error('Solvenar App catalog returned no study content');
      studyCatalog.paths = catalog.paths;
      studyCatalog.resources = catalog.resources;
    } catch (err) {
      console.error('Solvenar App catalog failed to load', err);
      studyCatalog.error = translate('orl_catalog_error');
      throw err;
    } finally {
      studyCatalog.loading = false;
    }
  });

  const loadJournal = createOnceLoader(async () => {
    journal.loading = true;
    journal.error = '';
    try {
      const reply = await api.loadPartnerJournal();
      if (!reply.entries.length) throw new Error('Solvenar App journal returned no published posts');
      journal.entries = reply.entries;
      journal.usingCachedContent = reply.usingCachedContent;
    } catch (err) {
      console.error('Solvenar App journal failed to load', err);
      journal.error = translate('orl_journal_error_body');
      throw err;
    } finally {
      journal.loading = false;
    }
  });

  const loadReader = createOnceLoader(async () => {
    reader.loading = true;
    reader.error = '';
    try {
      await ensureReaderSession();
      const [catalog, settings] = await Promise.all([api.loadAcimCatalog(), api.getUserSettings()]);
      reader.catalog = catalog;
      reader.settings = settings && typeof settings === 'object' ? settings : {};
    } catch (err) {
      console.error('Solvenar App ACIM reader failed to load', err);
      reader.error = translate('orl_acim_error_body');
      throw err;
    } finally {
      reader.loading = false;
    }
  });

  // The reader page reports each opened section; the settings copy keeps it as the last place.
  function setLastLocation(text) {
    reader.settings = { ...reader.settings, LastACIMLocation: text };
  }

  // What opening a page loads: the study page all three, the reader its own, the support and
  // library pages the catalogue. Failures show in the state; nothing is thrown to the caller.
  function loadFor(page) {
    const quietly = (promise) => promise.catch(() => {});
    if (page === 'study') {
      quietly(loadStudyCatalog());
      quietly(loadJournal());
      quietly(loadReader());
    } else if (page === 'acim-reader') {
      quietly(loadReader());
    } else if (page === 'support' || page === 'library') {
      quietly(loadStudyCatalog());
    }
  }

  return { studyCatalog, journal, reader, loadStudyCatalog, loadJournal, loadReader, setLastLocation, loadFor };
}
