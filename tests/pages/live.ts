// A stand-in for an object that a test hook makes anew for each test, so that a file can hold it in a `const` at
// its top and use it in its tests as the thing itself.

/**
 * An object whose every property read and write goes to the current one that `current` gives; outside the tests
 * of its file, where there is none, a read says so with `what`.
 */
export function live<T extends object>(what: string, current: () => T | undefined): T {
  const target = () => {
    const now = current();
    if (now === undefined) throw new Error(`${what} exists only while the tests of its file run`);
    return now;
  };
  return new Proxy({} as T, {
    get(_, key) {
      // Not a promise: `await` looks for a `then`.
      if (key === 'then') return undefined;
      const now = target();
      const value = Reflect.get(now, key, now);
      return typeof value === 'function' ? value.bind(now) : value;
    },
    set(_, key, value) {
      const now = target();
      return Reflect.set(now, key, value, now);
    },
  });
}
