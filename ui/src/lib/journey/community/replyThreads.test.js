import { describe, it, expect, beforeEach } from 'vitest';
import { createReplyThreads } from './replyThreads.svelte.js';
import { forgetDrafts } from '../drafts.svelte.js';

const translate = (key) => `<${key}>`;
const post = (replies = 0) => ({ id: 'admin-post-1', kind: 'admin', replies: Array.from({ length: replies }, (_, i) => ({ id: `r${i}` })) });

describe('the feed reply threads', () => {
  beforeEach(forgetDrafts);

  it('find a reply left unsent when the feed opens again, until it is sent', async () => {
    createReplyThreads().setText('admin-post-1', 'half a reply');
    const reopened = createReplyThreads();
    expect([reopened.textOf('admin-post-1'), reopened.textOf('admin-post-2')]).toEqual(['half a reply', '']);
    await reopened.send(post(), { send: async () => ({ id: 'r1' }), saved: () => {}, translate });
    expect(createReplyThreads().textOf('admin-post-1')).toBe('');
  });

  it('shows two replies, two more on request, and the new reply after sending', async () => {
    const threads = createReplyThreads();
    const item = post(5);
    expect(threads.visibleOf(item.id)).toBe(2);
    threads.showMore(item.id);
    expect(threads.visibleOf(item.id)).toBe(4);
    threads.setText(item.id, '  answer  ');
    const sent = [];
    await threads.send(item, { send: async (text) => (sent.push(text), { id: 'r5' }), saved: (reply) => sent.push(reply.id), translate });
    expect(sent).toEqual(['answer', 'r5']);
    expect([threads.visibleOf(item.id), threads.textOf(item.id), threads.errorOf(item.id)]).toEqual([6, '', '']);
  });

  it.each([
    ['a blank text', '   ', () => Promise.resolve({}), '<orl_journey_comment_required>', 0],
    ['a failure with its own text', 'x', () => Promise.reject(new Error('Internal error: offline')), { words: '<orl_journey_comment_error>', detail: 'Internal error: offline' }, 1],
    ['a failure without text', 'x', () => Promise.reject(null), { words: '<orl_journey_comment_error>', detail: '' }, 1],
  ])('keeps the text and shows an error under the composer for %s', async (_name, text, send, error, sends) => {
    const threads = createReplyThreads();
    let calls = 0;
    threads.setText('admin-post-1', text);
    await threads.send(post(), { send: () => (calls += 1, send()), saved: () => {}, translate });
    expect([threads.errorOf('admin-post-1'), threads.textOf('admin-post-1'), calls]).toEqual([error, text, sends]);
    threads.clearErrors();
    expect(threads.errorOf('admin-post-1')).toBe('');
  });

  it('sends one reply at a time, and none to a journal', async () => {
    const threads = createReplyThreads();
    let release;
    const first = { ...post(), id: 'a' };
    const second = { ...post(), id: 'b' };
    threads.setText('a', 'one');
    threads.setText('b', 'two');
    threads.setText('journal-1', 'three');
    const sent = [];
    const send = (text) => (sent.push(text), new Promise((resolve) => (release = resolve)));
    const running = threads.send(first, { send, saved: () => {}, translate });
    expect(threads.sendingTo).toBe('a');
    await threads.send(second, { send, saved: () => {}, translate });
    release({ id: 'r' });
    await running;
    await threads.send({ id: 'journal-1', kind: 'journal' }, { send, saved: () => {}, translate });
    expect([sent, threads.sendingTo, threads.textOf('b')]).toEqual([['one'], '', 'two']);
  });
});
