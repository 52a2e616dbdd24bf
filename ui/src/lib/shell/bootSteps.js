// The boot screen's steps: the back end's six boot steps and the page's closing credit step.
export const BOOT_STEPS = [
  { id: 'core', labelKey: 'orl_boot_step_core' },
  { id: 'dimensions', labelKey: 'orl_boot_step_dimensions' },
  { id: 'affinity_matrix', labelKey: 'orl_boot_step_affinity_matrix' },
  { id: 'elements', labelKey: 'orl_boot_step_elements' },
  { id: 'interactive_intelligence', labelKey: 'orl_boot_step_interactive_intelligence' },
  { id: 'ui', labelKey: 'orl_boot_step_ui' },
  { id: 'quorvane_credit', labelKey: 'shared_boot_step_quorvane_credit' },
];

export const CREDIT_STEP = 'quorvane_credit';

export function initialSteps() {
  return BOOT_STEPS.map((step) => ({ ...step, status: 'pending' }));
}

// Applies one "engine_init_step" payload; returns the same list when nothing changes.
export function applyStepEvent(steps, payload) {
  const stepId = payload?.step_id;
  const status = payload?.status;
  if (!stepId || !status) return steps;
  const next = status === 'started' ? 'active' : status === 'completed' ? 'completed' : null;
  if (!next) return steps;
  return steps.map((step) => (step.id === stepId ? { ...step, status: next } : step));
}

// The activity line for one "engine_init_element" payload, or null to keep the current one.
export function elementActivity(payload, t) {
  if (!payload) return null;
  return payload.label || payload.element_type || payload.element_id || t('orl_boot_activity_loaded');
}

export function completeBackendSteps(steps) {
  return steps.map((step) => ({ ...step, status: step.id === CREDIT_STEP ? 'pending' : 'completed' }));
}

export function activateCreditStep(steps) {
  return steps.map((step) => {
    if (step.id === CREDIT_STEP) return { ...step, status: 'active' };
    return step.status === 'active' ? { ...step, status: 'completed' } : step;
  });
}

export function completeCreditStep(steps) {
  return steps.map((step) => (step.id === CREDIT_STEP ? { ...step, status: 'completed' } : step));
}

export function currentStep(steps) {
  return steps.find((s) => s.status === 'active') ?? steps.find((s) => s.status === 'pending') ?? steps[steps.length - 1];
}

export function progressPercent(steps) {
  const done = steps.filter((step) => step.status === 'completed').length;
  return Math.round((done / BOOT_STEPS.length) * 100);
}
