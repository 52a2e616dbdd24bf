import { describe, it, expect, vi, beforeEach } from 'vitest';

const sent = vi.hoisted(() => []);
vi.mock('../platform/session.js', () => ({
  invokeWithSession: vi.fn(async (cmd, args) => {
    sent.push({ cmd, args });
    return null;
  }),
}));

import * as client from './seraluneClient.js';
import { invokeWithSession } from '../platform/session.js';
import {
  isMeetingLink,
  isOrlendelLink,
  isVideoFileUrl,
  normaliseResourceLink,
  playerSandbox,
  resourceKindIcon,
  resourceLinkKind,
  safeMediaSource,
  toEmbedVideoUrl,
} from './mediaLinks.js';
import { canModerateMember, discussionReportTarget, journalReportTarget, moderateMember, moderationFlags, reportContext, sendReport } from './moderation.js';
import { emotionLabels, entryWithId, hasEmotion, journalEntryActions, normaliseEmotions, toggleEmotion, withEntryAdded } from './week/journalView.js';
import { commentActions, commentWithId, findComment, withCommentMerged, withCommentRemoved, withPostAdded, withoutAuthor, withReplyAdded } from './week/discussionView.js';
import { meetingPresentation, resourcePlacement, withMeetingVideo } from './week/meetingView.js';
import { createLoadSequence, initialPosition, normaliseSupportTab, pendingIds, runLessonCompletion, withLessonCompletion, writtenRecords } from './weekView.js';
import { extendUpload, latestMessages, nextUploadsStep, todayLesson, uploadTarget, uploadsPage } from './dashboardView.js';
import { canRecordVoice, createVoiceRecorder, finalTranscript, recordingType, VOICE_NOTE_LIMIT_MS, VOICE_STATUS } from './week/voiceNote.js';

beforeEach(() => {
  sent.length = 0;
});

const last = () => sent[sent.length - 1];

describe('the Seralune client', () => {
  it.each([
    ['loadSeraluneWeek', ['c', 3], 'load_seralune_week', { cohortId: 'c', weekNumber: 3 }],
    ['addSeraluneComment', ['c', 3, 'hi'], 'add_seralune_comment', { cohortId: 'c', weekNumber: 3, body: 'hi', parentId: '', clientId: null }],
    [
      'saveSeraluneJournalEntry',
      [{ cohortId: 'c', weekNumber: 3, body: 'b', emotion: 'happy', audioDataUrl: '', isPublic: false }],
      'save_seralune_journal_entry',
      { cohortId: 'c', weekNumber: 3, lessonNumber: 0, body: 'b', emotion: 'happy', audioDataUrl: '', isPublic: false, clientId: null },
    ],
    [
      'saveSeraluneResource',
      [{ cohortId: 'c', weekNumber: 3, lessonNumber: 0, title: 't', description: '', url: 'https://x', resourceType: 'link', sortOrder: 2 }],
      'save_seralune_resource',
      { resourceId: '', cohortId: 'c', weekNumber: 3, lessonNumber: 0, title: 't', description: '', url: 'https://x', resourceType: 'link', sortOrder: 2 },
    ],
    ['loadSeraluneFeed', ['c', { limit: 6 }], 'load_seralune_feed', { cohortId: 'c', currentWeekNumber: null, limit: 6, recentUploadLimit: null }],
    [
      'reportSeraluneContent',
      [{ targetKind: 'message', targetId: 'm1', cohortId: 'c' }],
      'report_seralune_content',
      { targetKind: 'message', targetId: 'm1', cohortId: 'c', weekNumber: 0, reason: 'review', context: '' },
    ],
    [
      'sendSeraluneMessage',
      [{ cohortId: 'c', body: 'hello' }],
      'send_seralune_message',
      { cohortId: 'c', recipientId: 0, studyGroupId: '', body: 'hello', clientId: null },
    ],
    ['saveSeraluneStudyGroup', [{ cohortId: 'c', name: 'Circle' }], 'save_seralune_study_group', { cohortId: 'c', groupId: '', name: 'Circle' }],
    ['setSeraluneLessonCompletion', ['c', 12, true], 'set_seralune_lesson_completion', { cohortId: 'c', lessonNumber: 12, completed: true }],
  ])('%s sends exactly its keys with the defaults', async (name, args, cmd, expected) => {
    await client[name](...args);
    expect(last().cmd).toBe(cmd);
    expect(last().args).toStrictEqual(expected);
    expect(JSON.parse(JSON.stringify(last().args))).toEqual(expected);
  });

  it('passes a failure on as the command text, and the page reads it (or its own text)', async () => {
    invokeWithSession.mockRejectedValueOnce('Saved WordPress credentials are required to post a discussion');
    const failure = await client.addSeraluneComment('c', 1, 'x').catch((err) => err);
    expect(failure).toBe('Saved WordPress credentials are required to post a discussion');
    expect(client.rejectionText(failure)).toBe(failure);
    expect(client.rejectionText(new Error('boom'))).toBe('boom');
    expect(client.rejectionText(new Error(''))).toBe('');
    expect(client.rejectionText(undefined)).toBe('');
  });
});

describe('media and link rules', () => {
  it.each([
    ['a browser that knows every flag gets all three', () => true, 'allow-scripts allow-same-origin allow-presentation'],
    ['a browser without the presentation flag is not asked for it', (flag) => flag !== 'allow-presentation', 'allow-scripts allow-same-origin'],
  ])('player frames: %s', (_, isKnown, expected) => expect(playerSandbox(isKnown)).toBe(expected));

  it.each([
    ['https://www.youtube.com/watch?v=abc&t=42', 'https://www.youtube.com/embed/abc'],
    ['https://m.youtube.com/watch?v=abc', 'https://www.youtube.com/embed/abc'],
    ['https://youtube.com/shorts/xyz', 'https://www.youtube.com/embed/xyz'],
    ['https://www.youtube.com/live/xyz?x=1', 'https://www.youtube.com/embed/xyz'],
    ['https://youtu.be/a b', 'https://www.youtube.com/embed/a%20b'],
    ['https://www.youtube.com/@channel', ''],
    ['https://vimeo.com/channels/picks/123456', 'https://player.vimeo.com/video/123456'],
    ['https://www.loom.com/share/abc?sid=1', 'https://www.loom.com/embed/abc'],
    ['  HTTPS://Example.org/a  ', ''],
    ['https://player.example.org/embed/abc', ''],
    ['http://www.youtube.com.example.org/watch?v=abc', ''],
    ['javascript:alert(1)', ''],
    ['not a link', ''],
  ])('the player address of %j is %j', (link, expected) => expect(toEmbedVideoUrl(link)).toBe(expected));

  it.each([
    ['https://zoom.us/j/1', true],
    ['https://us02web.zoom.us/j/1?pwd=x', true],
    ['https://zoom.us/', false],
    ['http://zoom.us/j/1', false],
    ['https://notzoom.us/j/1', false],
  ])('%j is a meeting link: %j', (link, expected) => expect(isMeetingLink(link)).toBe(expected));

  it.each([
    [{ url: 'https://x.org/Talk.MP4?dl=1' }, 'video', 'video'],
    [{ url: 'https://x.org/a.mp4/page' }, 'link', 'link'],
    [{ url: 'https://www.youtube.com/watch?v=1', resourceType: 'audio' }, 'audio', 'volume-2'],
    [{ url: 'https://vimeo.com/1' }, 'video', 'video'],
    [{ url: 'https://x.org/a.ogg#t' }, 'audio', 'volume-2'],
    [{ url: 'https://news.orlendel.example/post' }, 'orlendel', 'link'],
    [{ url: ' ' }, 'link', 'link'],
  ])('%j is of kind %s', (record, kind, icon) => {
    expect(resourceLinkKind(record)).toBe(kind);
    expect(resourceKindIcon(record)).toBe(icon);
  });

  it('keeps media sources to data, blob and web addresses, and completes bare resource links', () => {
    expect(isOrlendelLink('https://evilorlendel.example/')).toBe(false);
    expect(isVideoFileUrl('clip.webm')).toBe(true);
    expect(safeMediaSource('data:audio/mp4;base64,AAAA')).toBe('data:audio/mp4;base64,AAAA');
    expect(safeMediaSource('javascript:alert(1)')).toBe('');
    expect(safeMediaSource('data:text/html,<b>x</b>')).toBe('');
    expect(normaliseResourceLink(' example.org/a ')).toBe('https://example.org/a');
    expect(normaliseResourceLink('ftp://x.org')).toBe('ftp://x.org');
    expect(normaliseResourceLink('  ')).toBe('');
  });

  it.each([
    ['https://us02web.zoom.us/j/5', 'meeting'],
    ['https://cdn.example.org/replay.MOV?x', 'video'],
    ['https://www.youtube.com/watch?v=q', 'embed'],
    ['https://partner-chosen.example/page', 'link'],
    ['https://vimeo.com/about', 'link'],
    ['javascript:alert(1)', 'none'],
    ['', 'none'],
  ])('the meeting address %j shows as %s', (address, kind) => expect(meetingPresentation(address).kind).toBe(kind));
});

describe('reports and moderation', () => {
  it('reports with the collapsed first 240 characters and the right target', () => {
    const body = `${'word '.repeat(60)}\n\n${'x'.repeat(400)}`;
    expect(reportContext(body)).toHaveLength(240);
    expect(reportContext(' a \n\t b ')).toBe('a b');
    expect(discussionReportTarget({ id: 'r1', parentId: 'p1', cohortId: '', weekNumber: 0, body: 'hi' }, 'page', 4)).toEqual({
      targetKind: 'discussion_reply',
      targetId: 'r1',
      cohortId: 'page',
      weekNumber: 4,
      context: 'hi',
    });
    expect(journalReportTarget({ id: 'j1', cohortId: 'c9', weekNumber: 2, body: '' }, 'page', 4)).toMatchObject({ targetKind: 'journal', cohortId: 'c9', weekNumber: 2 });
    expect(discussionReportTarget({ id: 'p' }, '', 0)).toMatchObject({ targetKind: 'discussion', weekNumber: 0 });
  });

  it.each([
    [1, 7, false],
    [0, 7, false],
    [7, 7, false],
    ['12', 7, true],
  ])('member %j may be moderated by %j: %j', (member, me, expected) => expect(canModerateMember(member, me)).toBe(expected));

  it('sends one report at a time and shows a failure in its own words', async () => {
    const flags = moderationFlags();
    let release;
    const send = vi.fn(() => new Promise((resolve) => (release = resolve)));
    const confirmSent = vi.fn();
    const errors = [];
    const options = { flags, send, setError: (text) => errors.push(text), confirmSent, translate: (key) => key };
    const first = sendReport({ targetKind: 'journal', targetId: 'j' }, options);
    expect(await sendReport({ targetKind: 'journal', targetId: 'j' }, options)).toBe(false);
    release();
    expect(await first).toBe(true);
    expect(send).toHaveBeenCalledTimes(1);
    expect(send.mock.calls[0][0].reason).toBe('review');
    expect(confirmSent).toHaveBeenCalledWith('orl_journey_report_success');
    send.mockRejectedValueOnce('');
    expect(await sendReport({}, options)).toBe(false);
    expect(errors.at(-1)).toEqual({ words: 'orl_journey_report_error', detail: '' });
    expect(flags.reportInFlight).toBe(false);
  });

  it('mutes or blocks only a moderatable author, with true, and reports the failure', async () => {
    const flags = moderationFlags();
    const mute = vi.fn().mockResolvedValue({});
    const block = vi.fn().mockRejectedValue(new Error(''));
    const errors = [];
    const options = { flags, currentUserId: 7, cohortId: 'c', mute, block, setError: (t) => errors.push(t), translate: (k) => k };
    expect(await moderateMember('mute-member', 1, options)).toBe(false);
    expect(await moderateMember('mute-member', 12, options)).toBe(true);
    expect(mute).toHaveBeenCalledWith('c', 12, true);
    expect(await moderateMember('block-member', 12, options)).toBe(false);
    expect(errors.at(-1)).toEqual({ words: 'orl_journey_members_block_error', detail: '' });
  });
});

describe('journal feelings and entries', () => {
  it('keeps the feelings in the order chosen, without repeats or unknown ids', () => {
    let text = '';
    for (const id of ['angry', 'happy', 'angry']) text = toggleEmotion(text, id);
    expect(text).toBe('happy');
    expect(normaliseEmotions(' joyful , bogus,joyful,hopeful')).toBe('joyful,hopeful');
    expect(hasEmotion('a,peaceful', 'peaceful')).toBe(true);
    expect(emotionLabels('grateful,x')).toEqual(['orl_journey_emotion_grateful']);
  });

  it('offers Report only, unless the member wrote the entry', () => {
    expect(journalEntryActions({ canEdit: false }, { reportInFlight: false }).map((a) => a.actionId)).toEqual(['report']);
    const own = journalEntryActions({ canEdit: true }, { reportInFlight: true });
    expect(own.map((a) => a.actionId)).toEqual(['report', 'update', 'delete']);
    expect(own[0].enabled).toBe(false);
  });
});

describe('the discussion copy of the week', () => {
  const reply = (id, authorId) => ({ id, parentId: 'p', authorId, body: id });
  const week = () => ({
    comments: [
      { id: 'p1', authorId: 12, body: 'a', replies: [reply('r1', 7), reply('r2', 13)] },
      { id: 'p2', authorId: 13, body: 'b', replies: [reply('r3', 12), reply('r4', 12)] },
      { id: 'p3', authorId: 7, body: 'c', replies: [] },
    ],
  });

  it.each([
    [{ authorId: 1 }, false, ['report']],
    [{ authorId: 1 }, true, ['report', 'delete']],
    [{ authorId: 7 }, false, ['report', 'update', 'delete']],
    [{ authorId: 12 }, false, ['report', 'mute-member', 'block-member']],
    [{ authorId: 12 }, true, ['report', 'mute-member', 'delete', 'block-member']],
  ])('an item by %j (administrator %j) offers %j', (item, isAdmin, ids) => {
    const actions = commentActions(item, { currentUserId: 7, isAdmin, reportInFlight: false, moderationInFlight: false, editSaving: false, deleting: false });
    expect(actions.map((a) => a.actionId)).toEqual(ids);
  });

  it('removes a blocked author everywhere: their posts with all replies, and their replies elsewhere', () => {
    const after = withoutAuthor(week(), 12);
    expect(after.comments.map((p) => p.id)).toEqual(['p2', 'p3']);
    expect(after.comments[0].replies).toEqual([]);
  });

  it('adds replies, merges edits into posts or replies, and deletes a post with its replies', () => {
    let view = withReplyAdded(week(), 'p3', reply('r5', 12));
    expect(view.comments[2].replies.map((r) => r.id)).toEqual(['r5']);
    view = withCommentMerged(view, { id: 'r2', body: 'edited' });
    expect(view.comments[0].replies[1]).toMatchObject({ id: 'r2', body: 'edited', authorId: 13 });
    view = withCommentRemoved(view, 'p1');
    expect(findComment(view, ['r1'])).toBeNull();
    view = withCommentRemoved(view, 'r3');
    expect(view.comments[0].replies.map((r) => r.id)).toEqual(['r4']);
    expect(findComment(view, ['x', 'r4']).id).toBe('r4');
  });
});

describe('what a member wrote, found in the week read anew', () => {
  const week = () => ({
    comments: [
      { id: 'p1', body: 'a', replies: [{ id: 'r1', body: 'b' }] },
      { id: 'p2', body: 'c' },
    ],
    journalEntries: [{ id: 'j1', body: 'd' }],
  });

  it.each([
    ['a post', 'p2', '', 'c'],
    ['a reply under its post', 'r1', 'p1', 'b'],
    ['a reply looked for under another post', 'r1', 'p2', null],
    ['a reply looked for among the posts', 'r1', '', null],
    ['nothing with the id', 'p9', '', null],
  ])('finds %s', (_, id, postId, body) => {
    expect(commentWithId(week(), id, postId)?.body ?? null).toBe(body);
  });

  it('lists every post, reply and journal entry, and adds none of them twice', () => {
    expect(writtenRecords(week()).map((r) => r.id)).toEqual(['p1', 'p2', 'r1', 'j1']);
    expect(writtenRecords(null)).toEqual([]);
    expect([entryWithId(week(), 'j1')?.body, entryWithId(week(), 'j2')]).toEqual(['d', null]);
    expect(withPostAdded(week(), { id: 'p2', body: 'c' }).comments.map((p) => p.id)).toEqual(['p1', 'p2']);
    expect(withReplyAdded(week(), 'p1', { id: 'r1', body: 'b' }).comments[0].replies).toHaveLength(1);
    expect(withEntryAdded(week(), { id: 'j1', body: 'd' }).journalEntries).toHaveLength(1);
  });
});

describe('week page rules', () => {
  const cohort = {
    id: 'c',
    startDate: '2026-01-07',
    weeks: Array.from({ length: 75 }, (_, i) => ({ weekNumber: i + 1, lessonNumbers: i < 73 ? [1, 2, 3, 4, 5].map((n) => i * 5 + n) : [] })),
  };

  it.each([
    [{ lessonNumber: 363 }, { weekNumber: 73, lessonIndex: 2 }],
    [{ lessonNumber: 400, weekNumber: 5 }, { weekNumber: 5, lessonIndex: 0 }],
    [{ weekNumber: 80, startAtToday: true }, { weekNumber: 1, lessonIndex: 0 }],
  ])('opens %j at %j', (request, expected) => {
    expect(initialPosition(cohort, request, { now: new Date('2026-01-07T12:00'), storage: null })).toEqual(expected);
  });

  it('reads the requested tab and ids in both forms', () => {
    expect(['discussion', 'journal', 'meeting', 'connections', 'lessons', ''].map(normaliseSupportTab)).toEqual(['comments', 'journal', 'meeting', 'connections', '', '']);
    expect(pendingIds(' discussion-42 ', 'discussion-')).toEqual(['discussion-42', '42']);
    expect(pendingIds('', 'journal-')).toEqual([]);
  });

  it('shows a completion at once and rolls it back when the back end fails', async () => {
    let list = [3, 1];
    const shown = [];
    const show = (next) => {
      list = next;
      shown.push(next);
    };
    const failed = await runLessonCompletion({ read: () => list, lessonNumber: 2, target: true, send: () => Promise.reject('offline'), show });
    expect(failed).toBe(false);
    expect(shown).toEqual([[1, 2, 3], [3, 1]]);
    const done = await runLessonCompletion({ read: () => list, lessonNumber: 3, target: false, send: async () => ({ lessonNumber: 3, completed: false }), show });
    expect(done).toBe(true);
    expect(list).toEqual([1]);
    expect(withLessonCompletion([5, 5, 2], 2, true)).toEqual([2, 5]);
  });

  it('lets only the newest week load count', () => {
    const sequence = createLoadSequence();
    const first = sequence.begin();
    const second = sequence.begin();
    expect([sequence.isLatest(first), sequence.isLatest(second)]).toEqual([false, true]);
  });

  it('saves a meeting into the week and places resources', () => {
    const view = withMeetingVideo({ summary: { weekNumber: 2, hasMeetingVideo: false } }, { id: 'v', title: 'T', videoUrl: 'https://vimeo.com/1' });
    expect(view).toMatchObject({ meetingVideoId: 'v', meetingVideoTitle: 'T', meetingEmbedUrl: 'https://vimeo.com/1', summary: { hasMeetingVideo: true } });
    expect(resourcePlacement({ lessonNumber: 12, sortOrder: 4 }, 9)).toEqual({ lessonNumber: 12, sortOrder: 4 });
    expect(resourcePlacement(null, 3)).toEqual({ lessonNumber: 0, sortOrder: 3 });
  });
});

describe('dashboard rules', () => {
  const cohort = { weeks: [{ weekNumber: 4, lessonNumbers: [22, 23] }] };

  it('opens a meeting upload of a week on its first lesson and the meeting tab', () => {
    const upload = extendUpload({ id: 'u', kind: 'meeting_video', weekNumber: 4 }, cohort);
    expect(uploadTarget(upload)).toEqual({ weekNumber: 4, lessonNumber: 22, supportTab: 'meeting' });
    expect(uploadTarget(extendUpload({ id: 'x', kind: 'resource', weekNumber: 9 }, cohort))).toEqual({ weekNumber: 9, supportTab: 'connections' });
  });

  it.each([
    [5, { next: 10, fetch: 11 }],
    [50, { next: 55, fetch: 56 }],
    [55, { next: 60, fetch: 60 }],
  ])('after %i shown, More uploads asks for %j', (shown, step) => expect(nextUploadsStep(shown)).toEqual(step));

  it('pages the uploads, never past the ceiling', () => {
    const received = Array.from({ length: 6 }, (_, i) => ({ id: `u${i}`, weekNumber: 1 }));
    expect(uploadsPage(received, cohort, 5)).toMatchObject({ hasMore: true });
    expect(uploadsPage(received, cohort, 5).uploads).toHaveLength(5);
    expect(uploadsPage(Array.from({ length: 60 }, (_, i) => ({ id: `${i}` })), cohort, 60).hasMore).toBe(false);
  });

  it('lists the six newest messages from others', () => {
    const list = Array.from({ length: 8 }, (_, i) => ({ id: `m${i}`, senderId: i === 3 ? 7 : 11, createdAt: i }));
    expect(latestMessages(list, 7).map((m) => m.id)).toEqual(['m7', 'm6', 'm5', 'm4', 'm2', 'm1']);
  });

  it('cuts a long excerpt to 257 characters and marks a review lesson', () => {
    const body = 'é'.repeat(300);
    const lesson = todayLesson({ title: 'Review I', plainText: `Title\n\n${body}` }, { focus: '' });
    expect(lesson.title).toBe('Title');
    expect(Array.from(lesson.excerpt)).toHaveLength(260);
    expect(lesson.excerpt.endsWith('...')).toBe(true);
    expect(lesson.review).toBe(true);
    expect(todayLesson(null, { focus: 'Reviewing   the week' })).toEqual({ title: 'Reviewing   the week', excerpt: 'Reviewing the week', review: false });
  });
});

describe('the voice recorder', () => {
  class FakeRecorder {
    static isTypeSupported = (type) => type === 'audio/webm';
    static last = null;
    constructor(stream, options) {
      this.stream = stream;
      this.mimeType = options?.mimeType ?? '';
      this.state = 'inactive';
      FakeRecorder.last = this;
    }
    start(slice) {
      this.slice = slice;
      this.state = 'recording';
    }
    stop() {
      this.state = 'inactive';
      this.ondataavailable({ data: new Blob(['abc'], { type: 'audio/webm' }) });
      this.ondataavailable({ data: new Blob([]) });
      this.onstop();
    }
  }

  class FakeReader {
    readAsDataURL(blob) {
      blob.arrayBuffer().then((bytes) => {
        this.result = `data:${blob.type};base64,${Buffer.from(bytes).toString('base64')}`;
        this.onload();
      });
    }
  }

  function setup({ getUserMedia, Recogniser } = {}) {
    const track = { stop: vi.fn() };
    const timers = [];
    const win = {
      navigator: { mediaDevices: { getUserMedia: getUserMedia ?? vi.fn(async () => ({ getTracks: () => [track] })) } },
      MediaRecorder: FakeRecorder,
      Blob,
      FileReader: FakeReader,
      URL: { createObjectURL: () => 'blob:clip', revokeObjectURL: vi.fn() },
      SpeechRecognition: Recogniser,
    };
    const state = { statuses: [], recorded: '', preview: '', recording: false };
    const log = { warn: vi.fn(), error: vi.fn() };
    const present = vi.fn();
    const recorder = createVoiceRecorder(
      { win, iosHost: false, present, log, setTimer: (fn, ms) => timers.push({ fn, ms }), clearTimer: vi.fn() },
      {
        status: (key) => state.statuses.push(key),
        recording: (flag) => (state.recording = flag),
        recorded: (url) => (state.recorded = url),
        preview: (url) => (state.preview = url),
        transcript: () => {},
      },
    );
    return { recorder, state, track, timers, win, log, present };
  }

  const settle = () => new Promise((resolve) => setTimeout(resolve, 10));

  it('records in one-second slices and keeps the clip as an audio data URL', async () => {
    const { recorder, state, track } = setup();
    await recorder.start();
    expect(FakeRecorder.last.slice).toBe(1000);
    expect(FakeRecorder.last.mimeType).toBe('audio/webm');
    expect(state.recording).toBe(true);
    await recorder.stop();
    await settle();
    expect(track.stop).toHaveBeenCalled();
    expect(state.recorded).toBe(`data:audio/webm;base64,${Buffer.from('abc').toString('base64')}`);
    expect(state.preview).toBe('blob:clip');
    expect(state.statuses.at(-1)).toBe(VOICE_STATUS.ready);
  });

  it('stops at the five-minute limit and keeps the limit text with the clip', async () => {
    const { recorder, state, timers } = setup();
    await recorder.start();
    expect(timers[0].ms).toBe(VOICE_NOTE_LIMIT_MS);
    timers[0].fn();
    await settle();
    expect(state.recording).toBe(false);
    expect(state.recorded).toMatch(/^data:audio\/webm;base64,/);
    expect(state.statuses.at(-1)).toBe(VOICE_STATUS.limitReached);
  });

  it.each([
    ['refused', Object.assign(new Error('Permission denied'), { name: 'NotAllowedError' })],
    ['missing', Object.assign(new Error(''), { name: 'OverconstrainedError' })],
  ])('says in its own words when the microphone is %s, the raw error for the log only', async (_, failure) => {
    const { recorder, state, log, present } = setup({ getUserMedia: vi.fn().mockRejectedValue(failure) });
    await recorder.start();
    expect([state.statuses.at(-1), state.recording]).toEqual([VOICE_STATUS.error, false]);
    expect(present.mock.calls).toEqual([[VOICE_STATUS.noMicrophone, `Workbook journal voice recording failed: ${failure}`]]);
    expect(log.error).not.toHaveBeenCalled();
  });

  it('keeps recording when transcription fails, which only the status line and the log tell', async () => {
    class FailingRecogniser {
      start() {
        queueMicrotask(() => this.onerror({ error: 'network' }));
      }
    }
    const { recorder, state, log, present } = setup({ Recogniser: FailingRecogniser });
    await recorder.start({ transcribe: true });
    await settle();
    expect([state.statuses.at(-1), state.recording]).toEqual([VOICE_STATUS.transcriptionUnavailable, true]);
    expect([log.warn.mock.calls, present.mock.calls.length, log.error.mock.calls.length]).toEqual([[['Workbook journal transcription failed: network']], 0, 0]);
  });

  it('ignores a clip that arrives after leaving', async () => {
    const leaving = setup();
    await leaving.recorder.start();
    leaving.recorder.dispose();
    await settle();
    expect(leaving.state.recorded).toBe('');
  });

  it.each([
    ['a recorder of audio/mp4 (the window)', (t) => t === 'audio/mp4', true],
    ['a recorder of audio/webm (Chromium)', (t) => t.startsWith('audio/webm'), true],
    ['a recorder that records none of the clip types', () => false, false],
    ['a recorder that cannot say what it records', undefined, true],
  ])('offers recording with %s', (_, isTypeSupported, possible) => {
    const Recorder = function MediaRecorder() {};
    if (isTypeSupported) Recorder.isTypeSupported = isTypeSupported;
    const win = { navigator: { mediaDevices: { getUserMedia() {} } }, MediaRecorder: Recorder };
    expect(canRecordVoice(win)).toBe(possible);
    expect(canRecordVoice({ ...win, navigator: {} })).toBe(false);
  });

  it('prefers the type the window records and joins final transcripts', () => {
    expect(recordingType({ isTypeSupported: (t) => t === 'audio/mp4' })).toBe('audio/mp4');
    expect(recordingType(undefined)).toBe('');
    const results = [
      Object.assign([{ transcript: 'old' }], { isFinal: true }),
      Object.assign([{ transcript: ' I noticed ' }], { isFinal: true }),
      Object.assign([{ transcript: 'maybe' }], { isFinal: false }),
      Object.assign([{ transcript: 'peace' }], { isFinal: true }),
    ];
    expect(finalTranscript({ resultIndex: 1, results })).toBe('I noticed peace');
  });
});
