import { describe, it, expect, beforeEach } from 'vitest';
import { get } from 'svelte/store';
import { languageTables, loadLanguage, currentLanguage, t, format } from '../stores/language.js';

const LANGUAGES = ['english', 'spanish', 'french'];
const EMPTY_BY_DESIGN = ['orl_journey_messages_new_conversation', 'orl_journey_messages_inbox_eyebrow', 'orl_journey_starts_on'];
const PLACEHOLDER_NAMES = ['week', 'count', 'name', 'date', 'current', 'total', 'title', 'first', 'last', 'lesson', 'minutes', 'version', 'paths', 'resources', 'complete', 'location', 'seconds', 'component', 'filtered', 'duration', 'elapsed', 'left', 'message'];

const strings = (language, table) => languageTables[language][table].strings;
const keys = (language, table) => Object.keys(strings(language, table)).sort();
const placeholders = (text) => (text.match(/\{[a-z_]+\}/g) ?? []).sort();

describe('language tables', () => {
  it('hold the sizes and key sets of each language', () => {
    expect(Object.keys(languageTables).sort()).toEqual(['english', 'french', 'spanish']);
    for (const language of LANGUAGES) {
      expect(keys(language, 'product')).toEqual(keys('english', 'product'));
      expect(languageTables[language].product.version).toBe('2.0');
    }
    expect(keys('english', 'product')).toHaveLength(1105);
    expect(keys('english', 'shared')).toHaveLength(514);
    expect(keys('spanish', 'shared')).toHaveLength(433);
    expect(keys('french', 'shared')).toEqual(keys('spanish', 'shared'));
    const english = new Set(keys('english', 'shared'));
    expect(keys('spanish', 'shared').every((key) => english.has(key))).toBe(true);
  });

  it('keep shared and product keys apart, in lower-case snake case, without line breaks', () => {
    for (const language of LANGUAGES) {
      const product = new Set(keys(language, 'product'));
      expect(keys(language, 'shared').filter((key) => product.has(key))).toEqual([]);
      for (const table of ['shared', 'product']) {
        for (const [key, text] of Object.entries(strings(language, table))) {
          expect(key).toMatch(/^[a-z0-9]+(_[a-z0-9]+)*$/);
          expect(text).not.toMatch(/[\r\n]/);
        }
      }
    }
  });

  it('give every translation exactly the placeholders of its English text, from the known names', () => {
    const mismatches = [];
    for (const table of ['shared', 'product']) {
      const english = strings('english', table);
      for (const [key, text] of Object.entries(english)) {
        for (const name of placeholders(text)) expect(PLACEHOLDER_NAMES).toContain(name.slice(1, -1));
        for (const language of ['spanish', 'french']) {
          const translated = strings(language, table)[key];
          if (translated !== undefined && placeholders(translated).join() !== placeholders(text).join()) mismatches.push(`${language}:${key}`);
        }
      }
    }
    expect(mismatches).toEqual([]);
  });

  it('leave only the three by-design keys empty', () => {
    for (const language of LANGUAGES) {
      const empty = ['shared', 'product'].flatMap((table) =>
        Object.entries(strings(language, table))
          .filter(([, text]) => text.trim() === '')
          .map(([key]) => key),
      );
      expect(empty.sort()).toEqual([...EMPTY_BY_DESIGN].sort());
    }
  });

  it('hold every IAM text key that the kit looks up, in every language', () => {
    const sources = import.meta.glob(['../kit/**/*.{js,svelte}', '!../kit/**/*.test.js'], { query: '?raw', import: 'default', eager: true });
    const used = new Set(Object.values(sources).flatMap((code) => [...code.matchAll(/\btx?\(\s*['`](iam_[a-z0-9_]+)['`]/g)].map((match) => match[1])));
    for (const position of ['right', 'left', 'bottom', 'top']) used.add(`iam_property_dock_${position}`);
    expect(used.size).toBeGreaterThan(60);
    for (const language of LANGUAGES) {
      const shared = strings(language, 'shared');
      expect([language, [...used].filter((key) => !shared[key])]).toEqual([language, []]);
    }
  });

  it.each([
    ['english', 'orl_home_choose_title', 'What do you need today?'],
    ['english', 'orl_mode_library', 'Tools & Materials'],
    ['english', 'orl_member_login_invalid_credentials', 'The username/email or password is incorrect.'],
    ['english', 'orl_account_avatar_too_large', 'Choose an image smaller than 2 MB.'],
    ['english', 'shared_boot_step_quorvane_credit', 'Made with ❤️ by Quorvane'],
    ['english', 'orl_journey_study_groups_count', '{count}/8'],
    ['spanish', 'orl_nav_settings', 'Configuración'],
    ['spanish', 'orl_journey_dashboard_title', '¡Bienvenido a casa!'],
    ['spanish', 'orl_journey_report_success', 'Reporte enviado para revisión.'],
    ['spanish', 'session_recovery_title', 'La sesión expiró'],
    ['french', 'orl_nav_settings', 'Réglages'],
    ['french', 'orl_journey_dashboard_title', 'Bienvenue chez vous !'],
    ['french', 'orl_journey_report_success', 'Signalement envoyé pour examen.'],
    ['french', 'settings_ui_scale', 'Échelle de l’interface'],
    ['french', 'orl_journey_progress_week', 'Semaine {week} sur 75'],
    ['spanish', 'orl_journey_menu_members', 'Estudiantes'],
    ['french', 'orl_journey_menu_members', 'Étudiants'],
  ])('%s %s reads %j', (language, key, text) => {
    const merged = { ...strings(language, 'shared'), ...strings(language, 'product') };
    expect(merged[key]).toBe(text);
  });

  it('name each navigation entry of the Seralune menu as the community navigation names it', () => {
    for (const language of LANGUAGES) {
      const product = strings(language, 'product');
      for (const entry of ['today', 'feed', 'resources', 'members']) {
        expect([language, product[`orl_journey_menu_${entry}`]]).toEqual([language, product[`orl_journey_community_nav_${entry}`]]);
      }
    }
  });

  it('write the content families in full in every language', () => {
    const teachings = ['beginners', 'ego', 'mind', 'fear', 'relationships', 'forgiveness', 'guidance', 'purpose', 'miracle', 'separation'];
    const parts = ['title', 'summary', 'teaching', 'reflection', 'practice'];
    for (const language of LANGUAGES) {
      const product = strings(language, 'product');
      for (const id of teachings) for (const part of parts) expect(product[`orl_resource_${id}_${part}`].length).toBeGreaterThan(3);
      expect(Object.keys(product).filter((key) => key.startsWith('orl_emotion_'))).toHaveLength(13);
      expect(product.orl_home_tagline.length).toBeGreaterThan(20);
    }
  });

  it('label every topic and collection that the built-in study resources carry, in every language', () => {
    const topics = ['foundations', 'mind_training', 'emotional_healing', 'relationships', 'inner_guidance', 'purpose', 'orlendel'];
    const collections = ['start_here', 'beginners', 'mind_training', 'emotional_healing', 'support_now', 'relationships', 'inner_guidance',
                         'purpose', 'foundations', 'orlendel'];
    const labels = [...topics.map((v) => `orl_topic_${v}`), ...collections.map((v) => `orl_collection_${v}`)];
    for (const language of LANGUAGES) {
      const product = strings(language, 'product');
      expect([language, labels.filter((key) => !product[key])]).toEqual([language, []]);
    }
  });
});

describe('lookup and language choice', () => {
  beforeEach(() => loadLanguage('english'));

  it.each([
    ['fr-FR', 'french', 'Accueil'],
    ['es-ES', 'spanish', 'Inicio'],
    ['en-US', 'english', 'Home'],
    ['spanish', 'spanish', 'Inicio'],
    ['de', 'english', 'Home'],
    ['', 'english', 'Home'],
    ['toString', 'english', 'Home'],
  ])('choosing %j gives %s', async (requested, language, home) => {
    await loadLanguage(requested);
    expect(get(currentLanguage)).toBe(language);
    expect(get(t)('orl_nav_home')).toBe(home);
  });

  it('shows the fallback or the key for English-only shared keys, with no English fall-back', async () => {
    await loadLanguage('spanish');
    expect(get(t)('ui_btn_refresh')).toBe('ui_btn_refresh');
    expect(get(t)('ui_tooltip_close', 'Cerrar')).toBe('Cerrar');
    expect(get(t)('orl_journey_menu_members')).toBe('Estudiantes');
  });

  it('shows the key for an empty text without a fallback', async () => {
    await loadLanguage('french');
    expect(get(t)('orl_journey_starts_on')).toBe('orl_journey_starts_on');
    expect(get(t)('orl_journey_starts_on', 'Début')).toBe('Début');
  });

  it('lets a product text replace a shared text of the same key when merging', async () => {
    const shared = languageTables.english.shared.strings;
    shared.orl_nav_home = 'Shared home';
    try {
      await loadLanguage('english');
      expect(get(t)('orl_nav_home')).toBe('Home');
    } finally {
      delete shared.orl_nav_home;
    }
  });

  it('fills placeholders once looked up', async () => {
    expect(format(get(t)('orl_journey_progress_week'), { week: 3 })).toBe('Week 3 of 75');
    expect(format(get(t)('orl_journey_study_groups_count'), { count: 8 })).toBe('8/8');
    expect(format(get(t)('orl_home_version'), { version: '1.0.4' })).toBe('Version 1.0.4');
  });
});
