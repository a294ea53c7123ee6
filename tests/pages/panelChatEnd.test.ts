import { describe, expect, it } from 'vitest';
import { EndFollower, showsEnd } from '$lib/panel/chat/endFollower';
import { scrollList } from './panelChatSupport';

describe('the end of the chat list', () => {
  it.each([
    { scrollHeight: 1000, clientHeight: 400, top: 600, end: true },
    { scrollHeight: 1000, clientHeight: 400, top: 599.5, end: true },
    { scrollHeight: 1000, clientHeight: 400, top: 590, end: false },
    { scrollHeight: 300, clientHeight: 400, top: 0, end: true },
  ])('a list of $scrollHeight in $clientHeight at $top shows its end: $end', ({ scrollHeight, clientHeight, top, end }) => {
    expect(showsEnd(scrollList(scrollHeight, clientHeight, top))).toBe(end);
  });

  it('is brought into view when the list, still at its top, gets its height or loses some to the banner', () => {
    const box = scrollList(1400, 0);
    const follower = new EndFollower(box);
    box.clientHeight = 420;
    follower.keepEnd();
    expect(box.scrollTop).toBe(980);
    box.clientHeight = 391;
    follower.keepEnd();
    expect(showsEnd(box)).toBe(true);
  });

  it('stays followed through a smooth scroll down and the clamping of a list that grew', () => {
    const box = scrollList(1400, 400);
    const follower = new EndFollower(box);
    for (const top of [200, 600, 1000]) {
      box.scrollTop = top;
      follower.scrolled();
    }
    box.clientHeight = 500;
    box.scrollTop = box.scrollTop; // the engine clamps it to the new end
    follower.scrolled();
    expect(follower.following).toBe(true);
  });

  it('is left alone once the user scrolls up, until the end is reached or asked for again', () => {
    const box = scrollList(1400, 400, 1000);
    const follower = new EndFollower(box);
    box.scrollTop = 700;
    follower.scrolled();
    box.clientHeight = 371;
    follower.keepEnd();
    expect(box.scrollTop).toBe(700);
    box.scrollTop = 800;
    follower.scrolled();
    expect(follower.following).toBe(false);
    follower.follow();
    follower.keepEnd();
    expect(showsEnd(box)).toBe(true);
    box.scrollTop = 500;
    follower.scrolled();
    box.scrollTop = 2000;
    follower.scrolled();
    expect(follower.following).toBe(true);
  });
});
