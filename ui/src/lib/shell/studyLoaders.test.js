import { describe, it, expect, vi, beforeEach } from 'vitest';

const api = vi.hoisted(() => ({
  loadStudyCatalog: vi.fn(),
  loadPartnerJournal: vi.fn(),
  loadAcimCatalog: vi.fn(),
  getUserSettings: vi.fn(),
}));
vi.mock('../platform/wrappers.js', () => api);
vi.mock('../platform/session.js', () => ({ ensureReaderSession: vi.fn(async () => 'token') }));

const { createStudyLoaders } = await import('./studyLoaders.svelte.js');
const translate = (key) => `text of ${key}`;

describe('the study loaders', () => {
  beforeEach(() => {
    vi.clearAllMocks();
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });

  it.each([
    ['no paths', { paths: [], resources: [{ id: 'r' }] }],
    ['no resources', { paths: [{ id: 'p' }], resources: [] }],
  ])('refuse a catalogue with %s and set the translated error, then load on a retry', async (what, reply) => {
    api.loadStudyCatalog.mockResolvedValueOnce(reply).mockResolvedValueOnce({ paths: [{ id: 'p' }], resources: [{ id: 'r' }] });
    const loaders = createStudyLoaders(translate);
    await expect(loaders.loadStudyCatalog()).rejects.toThrow('Solvenar App catalog returned no study content');
    expect([loaders.studyCatalog.error, loaders.studyCatalog.loading]).toEqual(['text of orl_catalog_error', false]);
    await loaders.loadStudyCatalog();
    expect([loaders.studyCatalog.error, loaders.studyCatalog.paths.length]).toEqual(['', 1]);
    await loaders.loadStudyCatalog();
    expect(api.loadStudyCatalog).toHaveBeenCalledTimes(2);
  });

  it('refuse a journal without posts, and keep the cached flag of one with posts', async () => {
    api.loadPartnerJournal.mockResolvedValueOnce({ entries: [], usingCachedContent: false }).mockResolvedValueOnce({ entries: [{ id: '1' }], usingCachedContent: true });
    const loaders = createStudyLoaders(translate);
    await expect(loaders.loadJournal()).rejects.toThrow('Solvenar App journal returned no published posts');
    expect(loaders.journal.error).toBe('text of orl_journal_error_body');
    await loaders.loadJournal();
    expect([loaders.journal.entries.length, loaders.journal.usingCachedContent, loaders.journal.error]).toEqual([1, true, '']);
  });

  it('load the reader catalogue with the settings, and keep the last place the reader reports', async () => {
    api.loadAcimCatalog.mockResolvedValue({ sections: [] });
    api.getUserSettings.mockResolvedValue(null);
    const loaders = createStudyLoaders(translate);
    loaders.loadFor('acim-reader');
    loaders.loadFor('acim-reader');
    await loaders.loadReader();
    expect(api.loadAcimCatalog).toHaveBeenCalledTimes(1);
    expect(loaders.reader.settings).toEqual({});
    loaders.setLastLocation('{"sectionId":"T-1"}');
    expect(loaders.reader.settings.LastACIMLocation).toBe('{"sectionId":"T-1"}');
  });

  it('load for each page what it shows', async () => {
    api.loadStudyCatalog.mockResolvedValue({ paths: [{ id: 'p' }], resources: [{ id: 'r' }] });
    api.loadPartnerJournal.mockResolvedValue({ entries: [{ id: '1' }], usingCachedContent: false });
    api.loadAcimCatalog.mockResolvedValue({ sections: [] });
    api.getUserSettings.mockResolvedValue({});
    const counts = () => [api.loadStudyCatalog, api.loadPartnerJournal, api.loadAcimCatalog].map((f) => f.mock.calls.length);
    for (const [page, expected] of [['community', [0, 0, 0]], ['library', [1, 0, 0]], ['support', [1, 0, 0]], ['study', [1, 1, 1]]]) {
      const loaders = createStudyLoaders(translate);
      vi.clearAllMocks();
      loaders.loadFor(page);
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(counts(), page).toEqual(expected);
    }
  });
});
