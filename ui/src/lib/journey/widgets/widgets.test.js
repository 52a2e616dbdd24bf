import { describe, it, expect, vi } from 'vitest';
import { render } from 'svelte/server';
import TabsBar from './TabsBar.svelte';
import ErrorNotice from './ErrorNotice.svelte';
import Modal from './Modal.svelte';
import { JOURNEY_SUB_NAV, isActiveEntry, pressEntry } from './headerNav.js';

const html = (component, props) => render(component, { props }).body;

describe('programme widgets', () => {
  it('marks a tab bar with details, and the active tab', () => {
    const tabs = [{ id: 'a', label: 'A' }, { id: 'b', label: 'B', icon: 'edit' }];
    expect(html(TabsBar, { tabs, active: 'b' })).not.toContain('has-details');
    const withDetail = html(TabsBar, { tabs: [...tabs, { id: 'c', label: 'C', detail: '3' }], active: 'b', variant: 'pill' });
    expect(withDetail).toContain('has-details');
    expect(withDetail).toContain('variant-pill');
    expect(withDetail).toMatch(/aria-selected="true"[^>]*aria-label="B"/);
  });

  it('shows an error line only with text, as an alert', () => {
    expect(html(ErrorNotice, { message: '   ', report: false })).not.toContain('error-notice');
    const shown = html(ErrorNotice, { message: '', text: ' Failed ', report: false });
    expect(shown).toContain('role="alert"');
    expect(shown).toContain('>Failed<');
  });

  it('renders a dialog only while open, without a close button when it may not close', () => {
    expect(html(Modal, { open: false, title: 'T' })).not.toContain('dialog');
    const open = html(Modal, { open: true, title: 'Delete?', size: 'sm' });
    expect(open).toContain('aria-labelledby="modal-title"');
    expect(open).toContain('size-sm');
    expect(open).toContain('modal-close');
    expect(html(Modal, { open: true, title: 'Delete?', closeable: false })).not.toContain('modal-close');
  });

  it('opens the drawer from the Syllabus entry on the week page, and navigates to it elsewhere', () => {
    const syllabus = JOURNEY_SUB_NAV[1];
    const navigate = vi.fn();
    const openSyllabus = vi.fn();
    pressEntry(syllabus, { activePage: 'journey-today', navigate, openSyllabus });
    expect(openSyllabus).toHaveBeenCalledTimes(1);
    expect(navigate).not.toHaveBeenCalled();
    pressEntry(syllabus, { activePage: 'journey-feed', navigate, openSyllabus });
    expect(navigate).toHaveBeenCalledWith('journey-today', { syllabusOpen: true });
    pressEntry(JOURNEY_SUB_NAV[2], { activePage: 'journey-today', navigate, openSyllabus });
    expect(navigate).toHaveBeenLastCalledWith('journey-feed');
    expect(JOURNEY_SUB_NAV.filter((entry) => isActiveEntry(entry, 'journey-today')).map((e) => e.labelKey)).toEqual(['orl_journey_community_nav_today']);
  });
});
