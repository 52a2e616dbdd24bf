// How values become texts for log lines, toast signatures and error matching.

// Log lines and signatures: an error's stack (else its message), a text unchanged, an object as
// JSON (else its plain form), anything else its plain form.
export function valueText(value) {
  if (value instanceof Error) return value.stack || value.message;
  if (typeof value === 'string') return value;
  if (value !== null && typeof value === 'object') {
    try {
      const json = JSON.stringify(value);
      if (json !== undefined) return json;
    } catch {
      // fall through to the plain form
    }
  }
  return String(value);
}

// Error matching: an error's message, a text unchanged, anything else as JSON (else plain).
export function errorMessage(value) {
  if (value instanceof Error) return value.message;
  if (typeof value === 'string') return value;
  try {
    const json = JSON.stringify(value);
    if (json !== undefined) return json;
  } catch {
    // fall through to the plain form
  }
  return String(value);
}

export function joinArgs(args) {
  return args.map(valueText).join(' ');
}
