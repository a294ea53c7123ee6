// When a failed operation is worth one more try on a fresh connection. A service that has lost our session says
// so in words ("Session not found"), and a closed client fails its requests with the code -32000; in both cases
// a new session usually succeeds.

const triggerWords = ['session', 'Session', '-32000'];

/** The text an error is known by: its message, or the error itself when it is a bare text. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  const message = (error as { message?: unknown } | null | undefined)?.message;
  return typeof message === 'string' ? message : '';
}

export function worthReconnecting(error: unknown): boolean {
  const text = errorText(error);
  return triggerWords.some((word) => text.includes(word));
}
