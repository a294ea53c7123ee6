// Which of the picker's buttons a key moves the focus to. The picker is a list: the arrow keys step through its
// buttons (the pets, then the footer), Home and End go to the first and the last, and the Page keys go as far as
// one screenful of the list reaches. Tab keeps its usual order; the focused button is scrolled into view.

/** Where a button lies along the scrolling list, in CSS pixels from the top of its content. */
export interface ButtonSpan {
  top: number;
  bottom: number;
}

/** The keys the picker takes over from the engine's own scrolling. */
export type ListKey = 'ArrowDown' | 'ArrowUp' | 'Home' | 'End' | 'PageDown' | 'PageUp';

const listKeys: readonly string[] = ['ArrowDown', 'ArrowUp', 'Home', 'End', 'PageDown', 'PageUp'];

export function isListKey(key: string): key is ListKey {
  return listKeys.includes(key);
}

/**
 * The index of the button to focus after `key`, with the button at `from` focused (-1 when none of them is), or
 * null when the key moves nothing (the first button and ArrowUp, say). `page` is the height of the list's view.
 */
export function focusTarget(key: ListKey, from: number, spans: readonly ButtonSpan[], page: number): number | null {
  const count = spans.length;
  if (count === 0) return null;
  const last = count - 1;
  let to: number;
  switch (key) {
    case 'ArrowDown':
      to = from < 0 ? 0 : Math.min(from + 1, last);
      break;
    case 'ArrowUp':
      to = from < 0 ? last : Math.max(from - 1, 0);
      break;
    case 'Home':
      to = 0;
      break;
    case 'End':
      to = last;
      break;
    case 'PageDown':
      to = pageDown(Math.max(from, 0), spans, page);
      break;
    case 'PageUp':
      to = pageUp(from < 0 ? last : from, spans, page);
      break;
  }
  return to === from ? null : to;
}

/** The last button that ends within a page below the top of the one at `from`; at least the next one. */
function pageDown(from: number, spans: readonly ButtonSpan[], page: number): number {
  const reach = spans[from].top + page;
  let to = Math.min(from + 1, spans.length - 1);
  while (to + 1 < spans.length && spans[to + 1].bottom <= reach) to += 1;
  return to;
}

/** The first button that begins within a page above the bottom of the one at `from`; at least the one before. */
function pageUp(from: number, spans: readonly ButtonSpan[], page: number): number {
  const reach = spans[from].bottom - page;
  let to = Math.max(from - 1, 0);
  while (to - 1 >= 0 && spans[to - 1].top >= reach) to -= 1;
  return to;
}
