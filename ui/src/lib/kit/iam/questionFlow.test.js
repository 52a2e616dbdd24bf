import { describe, it, expect } from 'vitest';
import {
  inputTypeOf,
  normalizeOptions,
  buildQuestionNodes,
  startNodeKey,
  normalizeAnswer,
  isAnswerPresent,
  conditionHolds,
  advance,
  goBack,
  replay,
  createSession,
  fnv1a64,
  statementListTopic,
  responseToolValue,
  parseResponseToolValue,
  nextResponseState,
  wizardProgress,
} from './questionFlow.js';
import { buildStatementList, clampLevels, statementFontSize, statementFieldId, dropStatement } from './statementList.js';

const FLOW = {
  '[1]': { label: 'Ready?', input: { type: 'yes/no' }, routes: [{ if: { equals: true }, to: '[2]' }, { if: { equals: false }, to: '[4]' }] },
  '[2]': { label: 'Colours', input_type: 'checkboxes', options: ['a', 'b', { id: 'c', text: 'C' }], routes: [{ if: { in: ['a', 'b'] }, to: '[3]' }], default_to: '[4]' },
  '[3]': { label: 'How many?', inputType: 'integer', routes: [{ if: { and: [{ gte: 5 }, { lt: 10 }] }, to: '[5]' }, { if: { or: [{ lt: 5 }, { gte: 10 }] }, to: '[4]' }] },
  '[4]': { label: 'Why not?' },
  '[5]': { label: 'Done', type: 'result' },
};
const questions = buildQuestionNodes(FLOW);

describe('question nodes', () => {
  it.each([
    ['Yes/No', 'boolean'], ['dropdown', 'single_select'], ['CHECKBOXES', 'multi_select'], ['integer', 'number'],
    ['range', 'scale'], ['custom', 'custom'], ['essay', 'text'], [undefined, 'text'],
  ])('input type %s is %s', (name, type) => expect(inputTypeOf(name)).toBe(type));

  it('read options from objects and plain entries, naming empty ones by position; a boolean gets Yes and No', () => {
    expect(normalizeOptions([{ id: 'x', text: 'Ex' }, { key: 'k' }, '', { label: '' }], 'single_select').map((o) => [o.value, o.label])).toEqual([
      ['x', 'Ex'], ['k', 'Option 2'], ['option_3', 'Option 3'], ['option_4', 'Option 4'],
    ]);
    expect(normalizeOptions([], 'boolean').map((o) => o.value)).toEqual([true, false]);
  });

  it('take keys in address order, results without input and not required, and routes without a target dropped', () => {
    const built = buildQuestionNodes({ '[10]': { label: 'ten' }, '[2]': { type: 'Result' }, x: {}, '[1]': { required: 'no', routes: [{ if: {} }, { to: '[2]' }] } });
    expect(built.map((q) => [q.key, q.type, q.required])).toEqual([['[1]', 'QUESTION', true], ['[2]', 'RESULT', false], ['[10]', 'QUESTION', true]]);
    expect(built[0].routes).toEqual([{ if: undefined, to: '[2]' }]);
    expect(built[1].input).toBeNull();
    expect(buildQuestionNodes({ '[1]': { input: { required: false } } })[0].required).toBe(false);
  });

  it('start at [1], else the first question, else the first node', () => {
    expect(startNodeKey(questions)).toBe('[1]');
    expect(startNodeKey(buildQuestionNodes({ '[2]': { type: 'RESULT' }, '[3]': {} }))).toBe('[3]');
    expect(startNodeKey(buildQuestionNodes({ '[2]': { type: 'RESULT' } }))).toBe('[2]');
    expect(startNodeKey([])).toBeNull();
  });
});

describe('answers and conditions', () => {
  it.each([
    ['boolean', 'YES', true], ['boolean', 'no', false], ['boolean', 'maybe', undefined],
    ['multi_select', [' a ', '', 'b'], ['a', 'b']], ['multi_select', 'a', []],
    ['number', '4.5', 4.5], ['scale', 'x', undefined], ['number', Infinity, undefined],
    ['text', '  hi ', 'hi'], ['single_select', 3, '3'],
  ])('%s %j normalises to %j', (type, value, expected) => expect(normalizeAnswer(type, value)).toEqual(expected));

  it.each([
    [{ type: 'boolean' }, false, true], [{ type: 'multi_select' }, [], false], [{ type: 'number' }, 0, true],
    [{ type: 'text' }, '  ', false], [{ type: 'custom', component: 'statement_list' }, { statements: [{ text: ' ' }] }, false],
    [{ type: 'custom', component: 'statement_list' }, { statements: [{ text: 'x' }] }, true],
    [{ type: 'custom', component: 'date_picker' }, ' ', false], [{ type: 'custom' }, { a: 1 }, true],
  ])('input %j with %j is present: %s', (input, value, present) => expect(isAnswerPresent({ input }, value)).toBe(present));

  it.each([
    [{}, 'x', false], [null, 'x', false], [{ and: [] }, 1, false], [{ or: [] }, 1, false],
    [{ equals: true }, true, true], [{ equals: 'true' }, true, true], [{ equals: 3 }, 3, true], [{ equals: '3' }, 3, true],
    [{ equals: ' a ' }, 'a', true], [{ equals: 'a' }, 'b', false],
    [{ in: ['a', 'b'] }, ['b'], true], [{ in: ['a', 'b'] }, ['c'], false], [{ in: [1, 2] }, 2, true],
    [{ gt: 5 }, 6, true], [{ gt: 5 }, 5, false], [{ gte: 5 }, 5, true], [{ lt: 5 }, 'x', false], [{ lte: 5 }, 5, true],
    [{ and: [{ gte: 5 }, { lt: 10 }] }, 7, true], [{ or: [{ lt: 5 }, { gte: 10 }] }, 7, false],
  ])('condition %j on %j holds: %s', (condition, answer, holds) => expect(conditionHolds(condition, answer)).toBe(holds));
});

describe('the session', () => {
  const walk = (answers) => {
    let session = createSession('[1]', 's');
    for (const answer of answers) session = advance(session, questions, answer).session;
    return session;
  };

  it.each([
    [[true, ['b'], 7], '[5]', '[5]'],
    [[true, ['c']], '[4]', null],
    [[false], '[4]', null],
    [[true, ['a'], 12], '[4]', null],
    [[false, 'because'], '[4]', '[4]'],
  ])('answers %j lead to %s with final %s', (answers, current, final) => {
    const session = walk(answers);
    expect(session.current_node).toBe(current);
    expect(session.final_node).toBe(final);
  });

  it('store normalised answers on the path; a result does not move', () => {
    const session = walk(['yes', [' a '], '7']);
    expect(session.path).toEqual([{ node: '[1]', answer: true }, { node: '[2]', answer: ['a'] }, { node: '[3]', answer: 7 }]);
    expect(advance(session, questions, 'x').session).toBe(session);
  });

  it('refuse a missing current node and a route to a missing node, and stay', () => {
    const lost = { ...createSession('[9]', 's') };
    expect(advance(lost, questions, 1)).toEqual({ session: lost, error: 'missing_current_node' });
    const broken = buildQuestionNodes({ '[1]': { routes: [{ if: { equals: 'x' }, to: '[7]' }] } });
    const start = createSession('[1]', 's');
    expect(advance(start, broken, 'x')).toEqual({ session: start, error: 'missing_route_target' });
  });

  it('go back one step, keeping the answers of the path and the step left', () => {
    const session = walk([true, ['b'], 7]);
    const back = goBack(session);
    expect(back.current_node).toBe('[3]');
    expect(back.final_node).toBeNull();
    expect(back.path.map((p) => p.node)).toEqual(['[1]', '[2]']);
    expect(Object.keys(back.answers).sort()).toEqual(['[1]', '[2]', '[3]']);
    expect(goBack(goBack(back)).current_node).toBe('[1]');
    const start = createSession('[1]', 's');
    expect(goBack(start)).toBe(start);
  });

  it('replay initial answers, stopping at a missing answer, an error and a loop', () => {
    expect(replay(questions, '[1]', { '[1]': true, '[2]': ['a'], '[3]': 6 }, 's').current_node).toBe('[5]');
    expect(replay(questions, '[1]', { '[1]': true }, 's').current_node).toBe('[2]');
    const loop = buildQuestionNodes({ '[1]': { defaultTo: '[2]' }, '[2]': { defaultTo: '[1]' } });
    expect(replay(loop, '[1]', { '[1]': 'a', '[2]': 'b' }, 's').path).toHaveLength(3);
    const broken = buildQuestionNodes({ '[1]': { defaultTo: '[7]' } });
    expect(replay(broken, '[1]', { '[1]': 'a' }, 's').path).toHaveLength(0);
  });

  it('count progress from the path, the browse position and a result', () => {
    expect(wizardProgress(questions, walk([true]))).toEqual({ current: 2, total: 4, percent: 50 });
    expect(wizardProgress(questions, walk([true, ['b'], 7]))).toEqual({ current: 4, total: 4, percent: 100 });
    expect(wizardProgress(questions, createSession('[1]'), { browse: true, position: 2 }).current).toBe(3);
    expect(wizardProgress([], null)).toEqual({ current: 0, total: 1, percent: 0 });
  });
});

describe('topic hash, statement list and response tool', () => {
  it.each([
    ['', 'cbf29ce484222325'],
    ['a', 'af63dc4c8601ec8c'],
    ['foobar', '85944171f73967e8'],
  ])('FNV-1a 64 of %j is %s', (input, hash) => expect(fnv1a64(input)).toBe(hash));

  it('hash the question and user ids, else the unknown names', () => {
    expect(statementListTopic('', null)).toBe(`statement-list:${fnv1a64('unknown-question:unknown-user')}`);
    expect(statementListTopic('q1', 'u1')).toBe(`statement-list:${fnv1a64('q1:u1')}`);
  });

  it('hold levels under the previous one + 1 and renumber addresses under the question', () => {
    expect(clampLevels([{ indentLevel: 1 }, { indentLevel: 2 }, { indentLevel: 0 }, { indentLevel: 3 }]).map((s) => s.indentLevel)).toEqual([0, 1, 0, 1]);
    const list = buildStatementList({
      question: { key: '[2]', id: 'Q2', label: 'Statements' },
      statements: [{ id: 'a', text: 'one', indentLevel: 0 }, { id: 'b', text: 'two', indentLevel: 2 }, { id: 'c', text: '', indentLevel: 0 }],
      listId: 'L',
      userId: 'u',
    });
    expect(list.statements.map((s) => [s.address, s.indentLevel, s.parentStatementId, s.statementNumber])).toEqual([
      ['[2.1]', 0, null, 1], ['[2.1.1]', 1, 'a', 2], ['[2.2]', 0, null, 3],
    ]);
    expect(list.internalIam.structure_id).toBe('statement-list:L');
    expect(list.internalIam.nodes['[2]'].itemCount).toBe(3);
    expect(list.internalIam.nodes['[2.2]'].label).toBe('VessimarStatement 3');
    expect(list.element_topic).toBe(statementListTopic('Q2', 'u'));
  });

  it.each([
    [0, 2, false, 'bac'], [0, 2, true, 'bca'], [2, 0, false, 'cab'], [2, 0, true, 'acb'], [1, 1, true, 'abc'], [0, 5, true, 'abc'],
  ])('a statement dragged from %i onto %i (after: %s) gives %s', (from, to, after, order) => {
    expect(dropStatement(['a', 'b', 'c'], from, to, after).join('')).toBe(order);
  });

  it('size statements by length and name their fields safely', () => {
    expect([60, 61, 150, 200, 260, 261].map((n) => statementFontSize('x'.repeat(n)))).toEqual(['2.05rem', '1.82rem', '1.55rem', '1.34rem', '1.18rem', '1.05rem']);
    expect(statementFieldId('st 1/"x"')).toBe('iam-wizard-st_1__x_');
  });

  it('write and read response values, and cycle the states', () => {
    expect(responseToolValue('yellow', ' a b ')).toBe('vessimar-response:yellow:a%20b');
    expect(parseResponseToolValue('vessimar-response:red:a%20b')).toEqual({ state: 'red', value: 'a b' });
    expect(parseResponseToolValue(' plain ')).toEqual({ state: 'green', value: 'plain' });
    expect(parseResponseToolValue('')).toEqual({ state: null, value: '' });
    expect([null, 'green', 'yellow', 'red'].map(nextResponseState)).toEqual(['green', 'yellow', 'red', null]);
  });
});
