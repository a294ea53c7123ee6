// The whole text of an error as the adoption view shows it: the kind, ": " and the message for an error of a
// known kind; the message alone for one without a kind of its own; a bare text as it is.

// Kinds the user can be shown: the protocol's own error and the language's built-in ones. Errors of the
// answer check carry the class name of the schema library instead (such as "$ZodError"), which names no kind
// of failure, so those show their message alone.
const namedKinds = new Set([
  'McpError',
  'Error',
  'TypeError',
  'RangeError',
  'SyntaxError',
  'ReferenceError',
  'EvalError',
  'URIError',
  'AggregateError',
]);

function isDomException(error: unknown): error is DOMException {
  return typeof DOMException !== 'undefined' && error instanceof DOMException;
}

export function errorWholeText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error !== null && typeof error === 'object') {
    const { name, message } = error as { name?: unknown; message?: unknown };
    if (typeof message === 'string') {
      // A refusal of the web storage, say, is a DOMException whose name is its kind ("QuotaExceededError").
      const named = typeof name === 'string' && name !== '' && (namedKinds.has(name) || isDomException(error));
      return named ? `${name}: ${message}` : message;
    }
  }
  return String(error);
}
