// A group of controls that is one Tab stop (a roving tab index): the arrow keys, Home and End (and
// Page Up and Page Down where a group gives a page's size) move the focus within it, and Tab
// leaves it. One control of the group is in the page's Tab order at a time: the one last focused
// there, else the group's chosen one (the selected tab, the current page), else the first.
import { FOCUSABLE, canHoldFocus, focusByKey } from './focusable.js';
import { keyOf, withCommandModifier } from './keys.js';

const FORWARD = { vertical: ['ArrowDown'], horizontal: ['ArrowRight'], both: ['ArrowDown', 'ArrowRight'] };
const BACKWARD = { vertical: ['ArrowUp'], horizontal: ['ArrowLeft'], both: ['ArrowUp', 'ArrowLeft'] };

// Where `key` moves from `index` among `count` members: the new index, or null when the key is no
// move of this group. `wrap`: the arrows go round from the last to the first and back, else they
// stop at the ends. `pageSize`: members a Page Up or Page Down passes (0: the keys are no moves).
export function rovingTarget(key, index, count, { orientation = 'vertical', wrap = false, pageSize = 0 } = {}) {
  if (count <= 0) return null;
  const clamp = (i) => Math.max(0, Math.min(count - 1, i));
  const step = (delta) => (wrap ? (index + delta + count) % count : clamp(index + delta));
  if (FORWARD[orientation]?.includes(key)) return index < 0 ? 0 : step(1);
  if (BACKWARD[orientation]?.includes(key)) return index < 0 ? count - 1 : step(-1);
  if (key === 'Home') return 0;
  if (key === 'End') return count - 1;
  if (pageSize > 0 && key === 'PageDown') return clamp(Math.max(index, 0) + pageSize);
  if (pageSize > 0 && key === 'PageUp') return clamp(Math.max(index, 0) - pageSize);
  return null;
}

// Marks the controls whose tab index the group set, so that a control a component took out of the
// Tab order itself (tabindex -1 of its own) is never counted as a member.
const MANAGED = 'data-roving-stop';

// The members of the group inside `container` that can take the focus now, in document order.
export function rovingMembers(container, selector = FOCUSABLE) {
  return [...container.querySelectorAll(selector)].filter((el) => (el.tabIndex >= 0 || el.hasAttribute(MANAGED)) && canHoldFocus(el));
}

// Puts `stop` in the Tab order and takes every other of `members` out of it.
export function giveTabStop(members, stop) {
  for (const el of members) {
    const wanted = el === stop ? '0' : '-1';
    el.setAttribute(MANAGED, '');
    if (el.getAttribute('tabindex') !== wanted) el.setAttribute('tabindex', wanted);
  }
}

// Svelte action: `node` holds the group. Options: `items` (the members' selector), `orientation`
// ("horizontal", "vertical" or "both"), `chosen` (the selector of the member that holds the stop
// when the focus comes from outside, such as the selected tab; without one the last focused does),
// `pageSize` (the members a Page Up or Page Down passes; none by default).
export function rovingGroup(node, options = {}) {
  let settings = options;
  let last = null;
  const members = () => rovingMembers(node, settings.items ?? FOCUSABLE);
  const arrange = () => {
    const list = members();
    if (!list.length) return;
    const focused = list.find((el) => el === node.ownerDocument.activeElement);
    const chosen = settings.chosen ? list.find((el) => el.matches(settings.chosen)) : null;
    giveTabStop(list, focused ?? (list.includes(last) ? last : null) ?? chosen ?? list[0]);
  };
  const onKeydown = (event) => {
    if (withCommandModifier(event)) return;
    const list = members();
    const index = list.findIndex((el) => el === event.target || el.contains(event.target));
    if (index < 0) return;
    const target = rovingTarget(keyOf(event), index, list.length, { orientation: settings.orientation ?? 'horizontal', pageSize: settings.pageSize ?? 0 });
    if (target === null) return;
    event.preventDefault();
    focusByKey(list[target]);
  };
  const onFocusIn = (event) => {
    const member = members().find((el) => el === event.target);
    if (member) last = member;
    arrange();
  };
  const onFocusOut = (event) => {
    // Coming back from outside, a group with a chosen member starts at it again.
    if (!settings.chosen || node.contains(event.relatedTarget)) return;
    last = null;
    queueMicrotask(arrange);
  };
  const watch = new MutationObserver(arrange);
  watch.observe(node, { childList: true, subtree: true, attributes: true, attributeFilter: ['disabled', 'aria-selected', 'aria-pressed', 'hidden'] });
  node.addEventListener('keydown', onKeydown);
  node.addEventListener('focusin', onFocusIn);
  node.addEventListener('focusout', onFocusOut);
  arrange();
  return {
    update(next) {
      settings = next ?? {};
      arrange();
    },
    destroy() {
      watch.disconnect();
      node.removeEventListener('keydown', onKeydown);
      node.removeEventListener('focusin', onFocusIn);
      node.removeEventListener('focusout', onFocusOut);
    },
  };
}
