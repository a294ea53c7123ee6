// A stand-in for an object that a test hook makes later (in a beforeAll or beforeEach) or replaces (a restart, a
// fresh one for each test), so that a file can hold it in a `const` at its top and use it in its tests as the
// thing itself. Both the page tests and the end-to-end harness use it.

/**
 * An object whose every property read and write goes to the current one that `current` gives; outside the tests
 * of its block, where there is none, a read says so with `what`. The properties of `extra` are the stand-in's
 * own and go to no object behind it.
 */
export function live<T extends object>(what: string, current: () => T | undefined, extra: object = {}): T {
  const target = () => {
    const now = current();
    if (now === undefined) throw new Error(`${what} exists only while the tests of its block run`);
    return now;
  };
  return new Proxy(extra as T, {
    get(_, key) {
      if (Reflect.has(extra, key)) return Reflect.get(extra, key);
      // Not a promise: `await` and test runners look for a `then`.
      if (key === 'then') return undefined;
      const now = target();
      const value = Reflect.get(now, key, now);
      return typeof value === 'function' ? value.bind(now) : value;
    },
    set(_, key, value) {
      if (Reflect.has(extra, key)) return Reflect.set(extra, key, value);
      const now = target();
      return Reflect.set(now, key, value, now);
    },
  });
}
