// Fixture structures for the IAM visualizer's harness: a 500-node tree and a wizard.

// 500 nodes: a root, 19 branches of 25 nodes (one child with one grandchild each) and leaves.
export function bigStructure(id = 'IAM-BIG') {
  const kinds = ['SYSTEM', 'DEPARTMENT', 'TASK', 'GOAL', 'EVENT', 'PROJECT', 'ACTION'];
  const nodes = { '[1]': { type: 'ROOT', label: 'Organisation', ce: 'nn' } };
  let count = 1;
  for (let i = 1; count < 500; i++) {
    nodes[`[1.${i}]`] = { type: kinds[i % kinds.length], label: `Branch ${i}`, ce: `v${i}` };
    count += 1;
    for (let j = 1; j <= 24 && count < 500; j++) {
      nodes[`[1.${i}.${j}]`] = { type: j % 3 ? 'TASK' : 'SUBTASK', label: `Task ${i}.${j}`, quantity: j };
      count += 1;
    }
  }
  return { structure_id: id, element_topic: 'Organisation plan', element_meta_data: { iam_type: 'UserIAM' }, nodes, node_count: count, is_renamable: true, is_deletable: true };
}

export function wizardStructure(id = 'IAM-WIZ') {
  return {
    structure_id: id,
    element_topic: 'Morning check-in',
    element_meta_data: { iam_type: 'Wizard', wizard_mode: true },
    node_count: 6,
    is_renamable: true,
    is_deletable: true,
    nodes: {
      '[1]': { type: 'QUESTION', label: 'Did you practise this morning?', input: { type: 'yes_no' }, routes: [{ if: { equals: true }, to: '[2]' }, { if: { equals: false }, to: '[3]' }] },
      '[2]': { type: 'QUESTION', label: 'Which practices?', input: { type: 'multi_select', options: ['Reading', 'Stillness', 'Journal'] }, routes: [{ if: { in: ['Journal'] }, to: '[4]' }], default_to: '[5]' },
      '[3]': { type: 'QUESTION', label: 'What got in the way?', input: { type: 'text', maxLength: 400, placeholder: 'A few words' }, default_to: '[5]' },
      '[4]': { type: 'QUESTION', label: 'How settled do you feel?', input: { type: 'scale', min: 1, max: 10 }, default_to: '[6]' },
      '[5]': { type: 'RESULT', label: 'Thank you — see you tomorrow' },
      '[6]': { type: 'RESULT', label: 'Well done — keep the journal going' },
    },
  };
}

// A wizard of the composite inputs: a statement list, then a selection from templates, then a
// response-tool choice.
export function compositeWizard(id = 'IAM-CMP') {
  return {
    structure_id: id,
    element_topic: 'Agreement round',
    element_meta_data: { wizard_mode: true },
    node_count: 4,
    nodes: {
      '[1]': { type: 'QUESTION', id: 'Q-STATEMENTS', label: 'What do you want to say?', input: { type: 'custom', component: 'statement_list', addLabel: 'Add statement', placeholder: 'A statement', removeLabel: 'Remove statement' }, default_to: '[2]' },
      '[2]': {
        type: 'QUESTION',
        label: 'Which questions stay?',
        input: {
          type: 'custom',
          component: 'question_selection',
          labels: { recommended: 'Recommended', removed: 'Removed', remove: 'Remove it', keep: 'Keep it' },
          templates: [{ value: 'basic', label: 'Basic round', defaultQuestionKeys: ['q1', 'q2'], groups: [{ label: 'Opening', address: '[G1]', questions: [{ key: 'q1', label: 'How are you?' }, { key: 'q2', label: 'What matters now?' }, { key: 'q3', label: 'Anything else?' }] }] }],
        },
        default_to: '[3]',
      },
      '[3]': { type: 'QUESTION', label: 'How do these sit with you?', input: { type: 'single_select', responseToggle: true, options: ['Listening', 'Pausing'] }, default_to: '[4]' },
      '[4]': { type: 'RESULT', label: 'Round complete' },
    },
  };
}
