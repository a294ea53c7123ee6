// Which entries of the conversation the message list lays out. A stored history holds up to a hundred entries of
// up to twenty thousand characters each, and laying all of them out at every start held up the pages' one web
// process, the pet's frames with it, for seconds, although the list shows a screen of them at a time. So the list
// holds the newest entries, a bounded batch of them, and takes in the next older batch when the user scrolls up
// close to the first one it holds. Entries that arrive are always added at the end.

/** At most this many entries come in one batch. */
export const batchEntries = 30;

/**
 * At most this many characters come in one batch, beyond its first entry: about what the engine lays out in a few
 * hundredths of a second, and more than a few screens of the list.
 */
export const batchCharacters = 24_000;

/**
 * The index of the first entry of the batch that ends just before `start`: the entries before `start`, newest
 * first, while the batch holds fewer than `batchEntries` and their texts fewer than `batchCharacters` (one entry
 * always comes, whatever its length). `start` itself when nothing is older.
 */
export function olderStart(entries: readonly { text: string }[], start: number): number {
  let first = Math.min(start, entries.length);
  let characters = 0;
  while (first > 0 && start - first < batchEntries) {
    const length = entries[first - 1].text.length;
    if (first < start && characters + length > batchCharacters) break;
    characters += length;
    first -= 1;
  }
  return first;
}

/** The list's scroll geometry, as an element has it. */
export interface ListBox {
  scrollTop: number;
  readonly scrollHeight: number;
  readonly clientHeight: number;
}

/**
 * Whether the list should take in older entries: it has a size (a list that is not laid out yet, in a hidden
 * window, tells nothing) and less than a screen of it lies above what is in view.
 */
export function wantsOlder(box: ListBox): boolean {
  return box.clientHeight > 0 && box.scrollTop < box.clientHeight;
}

/**
 * Keeps what the user reads in place while older entries are added above it: the distance from the view's top to
 * the list's end is taken before, and given back after the entries are in.
 */
export function keepPlace(box: ListBox): () => void {
  const fromEnd = box.scrollHeight - box.scrollTop;
  return () => {
    box.scrollTop = box.scrollHeight - fromEnd;
  };
}
