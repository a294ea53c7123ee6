// The id of one chat session: every line sent while the chat view stays shown carries the same id, and each
// new showing of the view starts a new one, so the pet service sees a new conversation.

export interface SessionIdSources {
  randomUUID?: () => string;
  now: () => number;
  random: () => number;
}

function defaultSources(): SessionIdSources {
  const cryptoApi = globalThis.crypto;
  return {
    // Only a secure context offers randomUUID; the app's own scheme is one, but a page may be shown elsewhere.
    randomUUID: typeof cryptoApi?.randomUUID === 'function' ? () => cryptoApi.randomUUID() : undefined,
    now: () => Date.now(),
    random: () => Math.random(),
  };
}

/**
 * A random version 4 UUID, or where the page has no UUID function "chat-", the time in milliseconds, "-" and
 * the hexadecimal digits after the point of a random fraction.
 */
export function newChatSessionId(sources: SessionIdSources = defaultSources()): string {
  if (sources.randomUUID) return sources.randomUUID();
  const fraction = sources.random().toString(16).replace(/^0\./, '');
  return `chat-${sources.now()}-${fraction === '0' ? '' : fraction}`;
}
