// The question flow engine of the IAM wizard: question nodes read from a structure's nodes, answers
// normalised by input type, route conditions, the session record with advance, back and replay, the
// statement-list topic hash and the response tool's values. Pure functions; the view is
// IAMQuestionWizard.svelte.
import { compareAddresses } from '../elements/iamAddress.js';
import { isObject } from '../elements/values.js';

const INPUT_TYPE_NAMES = {
  boolean: ['boolean', 'bool', 'yes_no', 'yes-no', 'yes/no'],
  single_select: ['single_select', 'single-select', 'singleselect', 'select', 'dropdown'],
  multi_select: ['multi_select', 'multi-select', 'multiselect', 'checkbox', 'checkboxes'],
  number: ['number', 'numeric', 'integer'],
  scale: ['scale', 'slider', 'range'],
  custom: ['custom'],
};
const INPUT_TYPE_BY_NAME = new Map(Object.entries(INPUT_TYPE_NAMES).flatMap(([type, names]) => names.map((name) => [name, type])));

export const CUSTOM_COMPONENTS = Object.freeze(['date_picker', 'time_picker', 'month_picker', 'datetime_picker', 'statement_list', 'question_selection']);
export const RESPONSE_STATES = Object.freeze(['green', 'yellow', 'red']);

// One of the seven input types; anything unknown is text.
export function inputTypeOf(name) {
  return INPUT_TYPE_BY_NAME.get(String(name ?? '').trim().toLowerCase()) ?? 'text';
}

const text = (value) => (value === undefined || value === null ? '' : String(value).trim());
const firstDefined = (...values) => values.find((v) => v !== undefined && v !== null);

// Options as {value, label}; a boolean without options gets Yes and No.
export function normalizeOptions(options, type) {
  const list = Array.isArray(options) ? options : [];
  if (!list.length && type === 'boolean') return [{ value: true, label: 'Yes' }, { value: false, label: 'No' }];
  return list.map((entry, index) => {
    const position = index + 1;
    if (isObject(entry)) {
      const value = text(firstDefined(entry.value, entry.id, entry.key, entry.label));
      const label = text(firstDefined(entry.label, entry.text, entry.value));
      return { ...entry, value: value || `option_${position}`, label: label || `Option ${position}` };
    }
    const plain = text(entry);
    return { value: plain || `option_${position}`, label: plain || `Option ${position}` };
  });
}

function isResultPayload(node) {
  return [node.type, node.elementType].some((v) => text(v).toUpperCase() === 'RESULT');
}

// The question (and result) nodes of a structure's nodes, in address order.
export function buildQuestionNodes(nodes) {
  const source = isObject(nodes) ? nodes : {};
  const keys = Object.keys(source).filter((key) => key.startsWith('[') && isObject(source[key])).sort(compareAddresses);
  return keys.map((key) => {
    const raw = source[key];
    const result = isResultPayload(raw);
    const given = isObject(raw.input) ? raw.input : {};
    const type = inputTypeOf(firstDefined(given.type, raw.input_type, raw.inputType));
    const from = (name, alt) => firstDefined(given[name], alt !== undefined ? given[alt] : undefined, raw[name], alt !== undefined ? raw[alt] : undefined);
    const required = result ? false : firstDefined(given.required, raw.required, true) !== false;
    const input = result
      ? null
      : {
          ...given,
          type,
          responseToggle: Boolean(firstDefined(given.responseToggle, given.response_toggle, raw.responseToggle, raw.response_toggle)),
          options: normalizeOptions(from('options'), type),
          min: from('min'),
          max: from('max'),
          maxLength: from('maxLength', 'max_length'),
          component: from('component'),
          placeholder: from('placeholder'),
        };
    const routes = (Array.isArray(raw.routes) ? raw.routes : []).filter((r) => isObject(r) && text(r.to)).map((r) => ({ if: r.if, to: text(r.to) }));
    return {
      key,
      type: result ? 'RESULT' : 'QUESTION',
      id: text(raw.id) || key,
      label: text(raw.label) || key,
      description: text(firstDefined(raw.description, raw.context, raw.help)),
      required,
      input,
      routes,
      defaultTo: text(firstDefined(raw.default_to, raw.defaultTo)) || null,
      raw,
    };
  });
}

// "[1]" when it exists, else the first question, else the first node.
export function startNodeKey(questions) {
  if (questions.some((q) => q.key === '[1]')) return '[1]';
  return (questions.find((q) => q.type === 'QUESTION') ?? questions[0])?.key ?? null;
}

function finiteNumber(value) {
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined;
  if (typeof value === 'string' && value.trim() !== '') {
    const n = Number(value);
    return Number.isFinite(n) ? n : undefined;
  }
  return undefined;
}

export function normalizeAnswer(type, value) {
  switch (type) {
    case 'boolean': {
      if (value === true || value === false) return value;
      const word = text(value).toLowerCase();
      if (word === 'true' || word === 'yes') return true;
      if (word === 'false' || word === 'no') return false;
      return undefined;
    }
    case 'multi_select':
      return Array.isArray(value) ? value.map(text).filter(Boolean) : [];
    case 'number':
    case 'scale':
      return finiteNumber(value);
    case 'custom':
      return value;
    default:
      return text(value);
  }
}

const nonEmptyStatements = (value) => Array.isArray(value?.statements) && value.statements.some((s) => text(s?.text));

export function isAnswerPresent(question, value) {
  const type = question?.input?.type ?? 'text';
  switch (type) {
    case 'boolean':
      return value === true || value === false;
    case 'multi_select':
      return Array.isArray(value) && value.length > 0;
    case 'number':
    case 'scale':
      return typeof value === 'number' && Number.isFinite(value);
    case 'custom': {
      if (text(question.input.component).toLowerCase() === 'statement_list') return nonEmptyStatements(value);
      if (typeof value === 'string') return value.trim() !== '';
      if (Array.isArray(value)) return value.length > 0;
      return value !== undefined && value !== null;
    }
    default:
      return text(value) !== '';
  }
}

function sameValue(answer, expected) {
  if (typeof answer === 'boolean' || typeof expected === 'boolean') return answer === expected || text(answer) === text(expected);
  if (typeof answer === 'number' || typeof expected === 'number') {
    const a = finiteNumber(answer);
    const b = finiteNumber(expected);
    return a !== undefined && a === b;
  }
  return text(answer) === text(expected);
}

const COMPARISONS = { gt: (a, b) => a > b, gte: (a, b) => a >= b, lt: (a, b) => a < b, lte: (a, b) => a <= b };

// A route condition over a normalised answer; every operator given must hold, an empty one is false.
export function conditionHolds(condition, answer) {
  if (!isObject(condition)) return false;
  const checks = [];
  if ('and' in condition) checks.push(Array.isArray(condition.and) && condition.and.length > 0 && condition.and.every((c) => conditionHolds(c, answer)));
  if ('or' in condition) checks.push(Array.isArray(condition.or) && condition.or.some((c) => conditionHolds(c, answer)));
  if ('equals' in condition) checks.push(Array.isArray(answer) ? answer.some((a) => sameValue(a, condition.equals)) : sameValue(answer, condition.equals));
  if ('in' in condition) {
    const choices = Array.isArray(condition.in) ? condition.in : [];
    const given = Array.isArray(answer) ? answer : [answer];
    checks.push(given.some((a) => choices.some((c) => sameValue(a, c))));
  }
  for (const [name, compare] of Object.entries(COMPARISONS)) {
    if (!(name in condition)) continue;
    const a = finiteNumber(answer);
    const b = finiteNumber(condition[name]);
    checks.push(a !== undefined && b !== undefined && compare(a, b));
  }
  return checks.length > 0 && checks.every(Boolean);
}

// The key the answer routes to: the first route that holds, else defaultTo, else none.
export function nextNodeKey(question, answer) {
  const route = question.routes.find((r) => conditionHolds(r.if, answer));
  return route ? route.to : question.defaultTo;
}

function newSessionId(random = Math.random, crypto = globalThis.crypto) {
  if (typeof crypto?.randomUUID === 'function') return crypto.randomUUID();
  return `wizard-${Date.now().toString(36)}${random().toString(36).slice(2, 8)}`;
}

export function createSession(startKey, sessionId = newSessionId()) {
  return { session_id: sessionId, iam_root: startKey, current_node: startKey, answers: {}, path: [], final_node: null };
}

// {session} after moving on with an answer, or {session unchanged, error}.
export function advance(session, questions, answer) {
  const byKey = new Map(questions.map((q) => [q.key, q]));
  const current = byKey.get(session.current_node);
  if (!current) return { session, error: 'missing_current_node' };
  if (current.type === 'RESULT') return { session };
  const value = normalizeAnswer(current.input?.type, answer);
  const next = nextNodeKey(current, value);
  if (next && !byKey.has(next)) return { session, error: 'missing_route_target' };
  const finalNode = !next ? current.key : byKey.get(next).type === 'RESULT' ? next : null;
  return {
    session: {
      ...session,
      path: [...session.path, { node: current.key, answer: value }],
      answers: { ...session.answers, [current.key]: value },
      current_node: next || current.key,
      final_node: finalNode,
    },
  };
}

export function goBack(session) {
  if (!session.path.length) return session;
  const path = session.path.slice(0, -1);
  const last = session.path[session.path.length - 1];
  const kept = new Set([...path.map((p) => p.node), last.node]);
  const answers = {};
  for (const [key, value] of Object.entries(session.answers)) if (kept.has(key)) answers[key] = value;
  if (!Object.hasOwn(answers, last.node)) answers[last.node] = last.answer;
  return { ...session, path, answers, current_node: last.node, final_node: null };
}

// A new session advanced through the initial answers, at most (nodes + 1) steps, stopping at the
// first error.
export function replay(questions, startKey, initialAnswers, sessionId) {
  let session = createSession(startKey, sessionId);
  const answers = isObject(initialAnswers) ? initialAnswers : {};
  const byKey = new Map(questions.map((q) => [q.key, q]));
  for (let step = 0; step <= questions.length; step++) {
    const current = byKey.get(session.current_node);
    if (!current || current.type === 'RESULT' || !Object.hasOwn(answers, current.key)) break;
    const moved = advance(session, questions, answers[current.key]);
    if (moved.error || moved.session === session) break;
    const stuck = moved.session.current_node === session.current_node;
    session = moved.session;
    if (stuck) break;
  }
  return session;
}

const FNV_OFFSET = 0xcbf29ce484222325n;
const FNV_PRIME = 0x100000001b3n;
const MASK = (1n << 64n) - 1n;

// FNV-1a, 64 bits, over the UTF-8 bytes; 16 lower-case hex digits.
export function fnv1a64(input) {
  let hash = FNV_OFFSET;
  for (const byte of new TextEncoder().encode(String(input))) {
    hash ^= BigInt(byte);
    hash = (hash * FNV_PRIME) & MASK;
  }
  return hash.toString(16).padStart(16, '0');
}

export function statementListTopic(questionId, userId) {
  return `statement-list:${fnv1a64(`${text(questionId) || 'unknown-question'}:${text(userId) || 'unknown-user'}`)}`;
}

// "vessimar-response:<state>:<URI-encoded trimmed value>".
export function responseToolValue(state, value) {
  return `vessimar-response:${state}:${encodeURIComponent(text(value))}`;
}

// {state, value} of a response tool value; a plain non-empty value is green, else none.
export function parseResponseToolValue(answer) {
  const raw = String(answer ?? '');
  const match = /^vessimar-response:(green|yellow|red):(.*)$/.exec(raw);
  if (match) {
    try {
      return { state: match[1], value: decodeURIComponent(match[2]) };
    } catch {
      return { state: match[1], value: match[2] };
    }
  }
  return raw.trim() ? { state: 'green', value: raw.trim() } : { state: null, value: '' };
}

// The next state of the response tool's cycle: green, yellow, red, none.
export function nextResponseState(state) {
  const index = RESPONSE_STATES.indexOf(state);
  return index < 0 ? 'green' : index === RESPONSE_STATES.length - 1 ? null : RESPONSE_STATES[index + 1];
}

// {current, total, percent}: the total on a result, position + 1 in browse mode, else path + 1.
export function wizardProgress(questions, session, { browse = false, position = 0 } = {}) {
  const total = questions.filter((q) => q.type === 'QUESTION').length;
  const current = questions.find((q) => q.key === session?.current_node);
  let number = current?.type === 'RESULT' ? total : browse ? position + 1 : (session?.path.length ?? 0) + 1;
  number = Math.min(number, total);
  return { current: number, total: Math.max(total, 1), percent: total ? Math.round((number / total) * 100) : 0 };
}
