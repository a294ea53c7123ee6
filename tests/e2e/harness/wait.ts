// Time-bounded waits with a message that says what was awaited and what was
// last seen.

export interface WaitOptions {
  timeoutMs?: number;
  intervalMs?: number;
}

/**
 * Polls `probe` until it answers something other than undefined or false, and
 * answers that; for 20 s unless `timeoutMs` says otherwise. A probe that throws counts as "not yet"; its last error goes
 * into the failure message.
 */
export async function waitFor<T>(
  what: string,
  probe: () => Promise<T | undefined | false> | T | undefined | false,
  options: WaitOptions = {},
): Promise<T> {
  // Long enough for a machine busy with builds, where one X client run or
  // page read can take seconds; a wait costs its whole time only when it fails.
  const timeoutMs = options.timeoutMs ?? 20_000;
  const intervalMs = options.intervalMs ?? 100;
  const deadline = Date.now() + timeoutMs;
  let last = 'nothing yet';
  for (;;) {
    try {
      const value = await probe();
      if (value !== undefined && value !== false) return value as T;
      last = `probe answered ${String(value)}`;
    } catch (e) {
      last = e instanceof Error ? e.message : String(e);
    }
    if (Date.now() >= deadline) {
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${what} (last: ${last})`);
    }
    await sleep(intervalMs);
  }
}

/**
 * For what must NOT happen: checks `probe` again and again for `forMs` and
 * fails at the first answer other than true, saying what was seen. Use it
 * only where nothing observable follows the awaited non-event; where
 * something does (a later event the page hears, a reply), wait for that.
 */
export async function stays(
  what: string,
  probe: () => Promise<true | string> | true | string,
  options: { forMs: number; intervalMs?: number },
): Promise<void> {
  const deadline = Date.now() + options.forMs;
  for (;;) {
    const seen = await probe();
    if (seen !== true) throw new Error(`${what} no longer holds: ${seen}`);
    if (Date.now() >= deadline) return;
    await sleep(options.intervalMs ?? 100);
  }
}

export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
