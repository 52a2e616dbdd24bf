// The wizard's hierarchical statement list: levels held between 0 and the previous statement's
// level + 1, addresses renumbered under the question's address, and the list value with its
// internal IAM structure.
import { statementListTopic } from './questionFlow.js';

const now = () => Math.floor(Date.now() / 1000);
let counter = 0;
const newId = (prefix) => `${prefix}-${Date.now().toString(36)}-${(counter += 1).toString(36)}`;

export function clampLevels(statements) {
  let previous = -1;
  return statements.map((s) => {
    const level = Math.max(0, Math.min(Number.isInteger(s.indentLevel) ? s.indentLevel : 0, previous + 1));
    previous = level;
    return level === s.indentLevel ? s : { ...s, indentLevel: level };
  });
}

// Addresses "[Q.1]", "[Q.1.1]" ... under the question's address (its brackets removed).
function renumber(statements, questionKey) {
  const base = String(questionKey ?? '').replace(/^\[|\]$/g, '');
  const counters = [];
  const parents = [];
  return statements.map((s, index) => {
    const level = s.indentLevel;
    counters.length = level + 1;
    counters[level] = (counters[level] ?? 0) + 1;
    const parts = counters.map((n) => n ?? 1);
    const address = `[${[base, ...parts].filter(Boolean).join('.')}]`;
    parents.length = level + 1;
    parents[level] = { address, id: s.id };
    const parent = level > 0 ? parents[level - 1] : null;
    return { ...s, address, statementNumber: index + 1, parentAddress: parent?.address ?? questionKey, parentStatementId: parent?.id ?? null };
  });
}

export function newStatement(round = 1, session = 1) {
  const id = newId('statement');
  const stamp = now();
  return { id, element_id: id, elementType: 'VessimarStatement', address: '', text: '', indentLevel: 0, createdRoundNumber: round, lastModifiedRoundNumber: round, sessionNumber: session, createdAt: stamp, lastModified: stamp, statementNumber: 0, parentAddress: '', parentStatementId: null };
}

// The list value rebuilt from its statements (levels clamped, addresses and links recomputed).
export function buildStatementList({ question, statements, listId, userId, round = 1, session = 1 }) {
  const id = listId || newId('statement-list');
  const key = question.key;
  const items = renumber(clampLevels(statements), key);
  const topic = statementListTopic(question.id, userId);
  const nodes = {
    [key]: { id, elementType: 'VessimarStatementList', element_topic: topic, label: question.label, questionId: question.id, itemCount: items.length, RoundNumber: round, SessionNumber: session },
  };
  items.forEach((s, index) => {
    nodes[s.address] = {
      id: s.id,
      elementType: 'VessimarStatement',
      label: s.text || `VessimarStatement ${index + 1}`,
      text: s.text,
      StatementText: s.text,
      StatementNumber: s.statementNumber,
      ParentStatementID: s.parentStatementId,
      parentAddress: s.parentAddress,
      indentLevel: s.indentLevel,
      sortOrder: index + 1,
      CreatedRoundNumber: s.createdRoundNumber,
      LastModifiedRoundNumber: s.lastModifiedRoundNumber,
      SessionNumber: s.sessionNumber,
      CreatedAt: s.createdAt,
      LastModified: s.lastModified,
    };
  });
  return {
    id,
    element_id: id,
    elementType: 'VessimarStatementList',
    element_topic: topic,
    questionId: question.id,
    question_id: question.id,
    userQuestionHash: topic.slice('statement-list:'.length),
    label: question.label,
    internalIam: { structure_id: `statement-list:${id}`, element_type: 'IAMStructure', element_topic: topic, root: key, nodes },
    statements: items,
  };
}

// The statement's font size by its length.
export function statementFontSize(value) {
  const length = String(value ?? '').length;
  if (length <= 60) return '2.05rem';
  if (length <= 105) return '1.82rem';
  if (length <= 150) return '1.55rem';
  if (length <= 200) return '1.34rem';
  if (length <= 260) return '1.18rem';
  return '1.05rem';
}

// Element id of a statement's text area.
export const statementFieldId = (id) => `iam-wizard-${String(id ?? '').replace(/[^A-Za-z0-9_-]/g, '_')}`;

// The list with the statement at `from` dropped before (or after) the one at `to`.
export function dropStatement(statements, from, to, after = false) {
  if (from === to || from < 0 || to < 0 || from >= statements.length || to >= statements.length) return statements;
  const list = [...statements];
  const [moved] = list.splice(from, 1);
  const target = list.indexOf(statements[to]);
  list.splice(after ? target + 1 : target, 0, moved);
  return list;
}
