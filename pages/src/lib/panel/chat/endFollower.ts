// Keeps the end of the message list in view while the user has not scrolled away from it.
//
// The list can change its size with no new entry: the panel page lives while its window is hidden, so the chat
// view may be laid out before the window has its size, and the upgrade banner can arrive after the view, taking
// height from the list. A smooth scroll started while the window is hidden does not run either. So the view jumps
// back to the end whenever the list is resized or comes on screen, unless the user has scrolled up to read.

/** The scroll geometry of the list, as an element has it. */
export interface ScrollBox {
  scrollTop: number;
  readonly scrollHeight: number;
  readonly clientHeight: number;
}

/** Whether the list shows its end (a pixel of rounding aside). */
export function showsEnd(box: ScrollBox): boolean {
  return box.scrollHeight - box.clientHeight - box.scrollTop <= 1;
}

export class EndFollower {
  private followingEnd = true;
  private lastTop: number;

  constructor(private readonly box: ScrollBox) {
    this.lastTop = box.scrollTop;
  }

  get following(): boolean {
    return this.followingEnd;
  }

  /**
   * After any scroll of the list. Reaching the end follows it again; only a move up leaves it, so the smooth
   * scrolls towards the end and the clamping of a list that grew keep it followed.
   */
  scrolled(): void {
    const top = this.box.scrollTop;
    if (showsEnd(this.box)) this.followingEnd = true;
    else if (top < this.lastTop) this.followingEnd = false;
    this.lastTop = top;
  }

  /** A scroll to the end was asked for (the history shown, a line sent, a reply): the end is followed again. */
  follow(): void {
    this.followingEnd = true;
  }

  /** The list was resized or came on screen: a followed end is brought back into view at once. */
  keepEnd(): void {
    if (!this.followingEnd) return;
    this.box.scrollTop = this.box.scrollHeight;
    this.lastTop = this.box.scrollTop;
  }
}
