// What the speech bubble lays out of a message of any length.
import { describe, expect, it } from 'vitest';
import { bubbleText, bubbleTextLimit } from '$lib/petWindow/bubbleText';

describe('bubbleText', () => {
  it.each([
    ['a short message, unchanged', '你好呀', '你好呀'],
    ['exactly the limit, unchanged', 'a'.repeat(bubbleTextLimit), 'a'.repeat(bubbleTextLimit)],
    ['one more, cut and ended by an ellipsis', 'a'.repeat(bubbleTextLimit + 1), `${'a'.repeat(bubbleTextLimit)}…`],
    ['characters outside the basic plane counted whole', '🪼'.repeat(bubbleTextLimit + 3), `${'🪼'.repeat(bubbleTextLimit)}…`],
    ['a lone surrogate counted as one', `\ud800${'b'.repeat(bubbleTextLimit)}`, `\ud800${'b'.repeat(bubbleTextLimit - 1)}…`],
    ['an empty text', '', ''],
  ])('%s', (_case, message, shown) => {
    expect(bubbleText(message)).toBe(shown);
  });

  it('reads only the beginning of a huge message', () => {
    // A text that fails when read past its beginning.
    let read = 0;
    const huge = new Proxy(new String('长'.repeat(1_000_000)), {
      get(target, key) {
        if (key === 'charCodeAt')
          return (i: number) => {
            read = Math.max(read, i);
            return target.charCodeAt(i);
          };
        const value = Reflect.get(target, key);
        return typeof value === 'function' ? value.bind(target) : value;
      },
    }) as unknown as string;
    expect(bubbleText(huge)).toBe(`${'长'.repeat(bubbleTextLimit)}…`);
    expect(read).toBeLessThanOrEqual(bubbleTextLimit);
  });
});
