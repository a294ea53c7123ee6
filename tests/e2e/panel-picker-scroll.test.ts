// More pets than the panel's height in the real picker: the mouse wheel scrolls the list to its last pet and the
// footer, and a click there binds that pet; the keyboard walks the buttons to the footer, each focused one in
// view, and picks with Enter; an `emoji` that is a long text stays in its slot and leaves the name its room. In
// the chat, emoji in a reply wrap inside the bubble, also a long chain joined by ZWJ, which the engine takes as
// one character. Each is kept as a screenshot over a dark and a light desktop when MIVO_E2E_SHOTS names a folder.

import { afterEach, describe, expect, it } from 'vitest';

import type { FixturePet } from '../fixture';
import {
  key,
  mouseMove,
  movePointer,
  typeText,
  useCloud,
  useDesktop,
  useDrivenApp,
  waitFor,
  type Desktop,
} from './harness';
import { clickInPanel, openPanel, panelPoint } from './panel-support/panelDesk';
import { lookOverBoth, PanelWindow, waitForToolCalls } from './panel-support/panelViews';

const emojis = ['🪼', '🐙', '🦀', '🐠', '🐡', '🦑', '🐚', '🦞', '🐬', '🐳', '🦈', '🐢'];
const longEmoji = 'NotAnEmojiButAVeryLongText🪼🪼🪼🪼';
const longName = '一只名字很长很长很长很长很长的海洋生物朋友';
/** `count` pets; the third has an `emoji` that is a long text and a long name. */
function pets(count: number): FixturePet[] {
  return emojis.slice(0, count).map((emoji, i) => ({
    id: `pet-${i + 1}`,
    name: i === 2 ? longName : `宠物${i + 1}`,
    appearance: { emoji: i === 2 ? longEmoji : emoji, pet_type: '海洋', color: '#92ecff' },
  }));
}

// Emoji in the chat: whole ZWJ sequences one after another without a space, and a long run of plain emoji, both
// with places to break a line; and one chain of people joined by ZWJ, a single character to the engine, which the
// bubble shows with places to break.
const zwjSequences = '👨\u200d👩\u200d👧\u200d👦👩\u200d❤️\u200d👨🏳️\u200d🌈🧑\u200d🚀'.repeat(10);
const emojiRun = '🪼🐙🦀🐠🐡🦑🐚🦞🐬🐳🦈🐢'.repeat(4);
const zwjChain = Array.from({ length: 80 }, (_, i) => ['👨', '👩', '👧', '👦'][i % 4]).join('\u200d');

const cloud = useCloud((c) => c.configure({ qr: { waitingPolls: 1_000_000 } }));
const desktop = useDesktop('panel-picker-scroll', { width: 1280, height: 800, rootColor: '#1d232a' });
// A fresh start on a fresh home for each test: each signs in anew.
const driven = useDrivenApp(desktop, {}, { start: 'each' });
const panel = new PanelWindow(desktop, driven);
const shot = (name: string) => lookOverBoth(desktop, `picker-${name}`);
// Each test goes through a sign-in and keeps two screenshots of a few views: more than the default allows on a
// busy machine.
const testTimeout = 150_000;

/** One notch of the mouse wheel towards the user, where the pointer is (X button 5). */
async function wheelDown(d: Desktop): Promise<void> {
  await d.check('xdotool', ['click', '5']);
}

interface Rect {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

interface PickerGeometry {
  scrollTop: number;
  scrollHeight: number;
  clientHeight: number;
  /** The part of the picker on the screen (the panel body cuts off what lies outside it), in page coordinates. */
  view: Rect;
  pets: Rect[];
  footer: Rect | null;
  /** "pet N" (from 1), "footer", "outside: TEXT" for a button elsewhere in the panel, or null. */
  focused: string | null;
}

/** The rectangle of the picker's button that `focused` names. */
const focusedRect = (g: PickerGeometry): Rect | null =>
  g.focused === 'footer' ? g.footer : g.focused?.startsWith('pet ') ? g.pets[Number(g.focused.slice(4)) - 1] : null;

const geometry = () =>
  panel.exec<PickerGeometry>(
    `const box = document.querySelector('.picker');
     const rect = (e) => { const r = e.getBoundingClientRect(); return { top: r.top, bottom: r.bottom, left: r.left, right: r.right }; };
     const footer = box.querySelector('.footer');
     const active = document.activeElement;
     const focused = !active || active === document.body ? null
       : !box.contains(active) ? 'outside: ' + active.textContent.trim()
       : active === footer ? 'footer' : 'pet ' + ([...box.querySelectorAll('.pet')].indexOf(active) + 1);
     const shown = rect(box);
     const body = rect(document.querySelector('.body'));
     const view = { top: Math.max(shown.top, body.top), bottom: Math.min(shown.bottom, body.bottom),
                    left: Math.max(shown.left, body.left), right: Math.min(shown.right, body.right) };
     return { scrollTop: box.scrollTop, scrollHeight: box.scrollHeight, clientHeight: box.clientHeight, view,
              pets: [...box.querySelectorAll('.pet')].map(rect), footer: footer && rect(footer), focused };`,
  );

/** Whether a rectangle lies wholly in the picker's part of the screen, a rounding pixel aside. */
const inside = (r: Rect, view: Rect) =>
  r.top >= view.top - 1 && r.bottom <= view.bottom + 1 && r.left >= view.left - 1 && r.right <= view.right + 1;

const view = () => panel.exec<string | null>(`return document.querySelector('.body')?.dataset.view ?? null;`);
const waitForView = (name: string) =>
  waitFor(`the panel's ${name} view`, async () => {
    const shown = await view();
    if (shown === name) return shown;
    throw new Error(`it shows ${shown}`);
  });

// The next start's sign-in waits again until its test lets it finish.
afterEach(() => cloud.configure({ qr: { waitingPolls: 1_000_000 } }));

/** The panel open, then a finished sign-in that offers `count` pets, and the picker showing them all. */
async function signInWith(count: number): Promise<void> {
  await openPanel(desktop, driven);
  cloud.configure({ pets: pets(count), qr: { waitingPolls: 0 } });
  await waitForView('select');
  await panel.waitForTexts(`${count} pets in the picker`, '.picker .pet', (t) => t.length === count);
}

describe('a picker with more pets than fit', () => {
  it('scrolls with the mouse wheel to the last pet and the footer, and binds the pet clicked there', async () => {
    await signInWith(12);
    const start = await geometry();
    expect(start.scrollTop).toBe(0);
    expect(start.scrollHeight).toBeGreaterThan(start.clientHeight);
    expect(inside(start.pets[11], start.view)).toBe(false);
    expect(inside(start.footer!, start.view)).toBe(false);
    await shot('12-top');

    // The hand comes to rest over the list, then turns the wheel one notch at a time.
    const over = await panelPoint(desktop, driven, '.picker .pet');
    await mouseMove(desktop, over.x - 40, over.y + 40);
    await movePointer(desktop, { x: over.x - 40, y: over.y + 40 }, over, 8);
    let seen = start;
    for (let notch = 0; !inside(seen.footer!, seen.view); notch += 1) {
      if (notch === 40) throw new Error(`the wheel left the list at ${seen.scrollTop} of ${seen.scrollHeight}`);
      const before = seen.scrollTop;
      await wheelDown(desktop);
      seen = await waitFor('the list scrolled by the wheel', async () => {
        const now = await geometry();
        if (now.scrollTop > before) return now;
        throw new Error(`it stays at ${now.scrollTop}`);
      });
    }
    // The end stays: one more notch moves nothing past it.
    await wheelDown(desktop);
    seen = await waitFor('the list at its end', async () => {
      const now = await geometry();
      if (now.scrollTop + now.clientHeight >= now.scrollHeight - 1) return now;
      throw new Error(`${now.scrollTop} + ${now.clientHeight} of ${now.scrollHeight}`);
    });
    expect(inside(seen.pets[11], seen.view)).toBe(true);
    expect(inside(seen.footer!, seen.view)).toBe(true);
    // The footer keeps the picker's padding below it.
    expect(seen.view.bottom - seen.footer!.bottom).toBeGreaterThanOrEqual(20);
    await shot('12-end');

    await clickInPanel(desktop, driven, '.picker .pet:nth-child(12)');
    await waitForView('chat');
    const selects = await waitForToolCalls(cloud, 'pet_select');
    expect(selects.at(-1)!.arguments.pet_id).toBe('pet-12');
    expect(await panel.binding()).toMatchObject({ active_pet_id: 'pet-12', active_pet: { name: '宠物12' } });
  }, testTimeout);

  it('walks the buttons with the keyboard to the footer, each in view, and picks with Enter', async () => {
    await signInWith(7);
    const start = await geometry();
    expect(inside(start.footer!, start.view)).toBe(false);
    await shot('7-top');

    // The keyboard comes to the panel with a click on its title, which takes no focus of its own.
    await clickInPanel(desktop, driven, '.picker .title');
    await waitFor('the keyboard at the panel', async () => {
      const focused = (await desktop.check('xdotool', ['getwindowfocus'])).trim();
      if (focused === driven.windows.panel && (await panel.exec<boolean>('return document.hasFocus();'))) return true;
      throw new Error(`X focus ${focused}`);
    });
    const tabbed: string[] = [];
    let seen = start;
    for (let presses = 0; seen.focused !== 'footer'; presses += 1) {
      if (presses === 20) throw new Error(`Tab went ${tabbed.join(', ')}`);
      const before = seen.focused;
      await key(desktop, 'Tab');
      seen = await waitFor('the focus on the next button', async () => {
        const now = await geometry();
        if (now.focused !== before) return now;
        throw new Error(`it stays on ${now.focused}`);
      });
      // The title bar's buttons come first.
      if (!focusedRect(seen)) continue;
      tabbed.push(seen.focused!);
      seen = await waitFor(`${seen.focused} scrolled into view`, async () => {
        const now = await geometry();
        const r = focusedRect(now);
        if (r && inside(r, now.view)) return now;
        throw new Error(`${now.focused} lies at ${JSON.stringify(r)} in ${JSON.stringify(now.view)}`);
      });
    }
    expect(tabbed).toEqual(['pet 1', 'pet 2', 'pet 3', 'pet 4', 'pet 5', 'pet 6', 'pet 7', 'footer']);
    await shot('7-footer');

    // Home goes back to the top with the title in view, End to the footer, Page Down a screenful on, the arrows
    // a button at a time.
    const after = async (keyName: string, focused: string | RegExp) => {
      await key(desktop, keyName);
      return waitFor(`${String(focused)} after ${keyName}`, async () => {
        const now = await geometry();
        const r = focusedRect(now);
        const there = typeof focused === 'string' ? now.focused === focused : focused.test(now.focused ?? '');
        if (there && r && inside(r, now.view)) return now;
        throw new Error(`the focus is on ${now.focused}, at ${JSON.stringify(r)}`);
      });
    };
    expect((await after('Home', 'pet 1')).scrollTop).toBe(0);
    await after('Page_Down', /^(pet [3-7]|footer)$/);
    await after('End', 'footer');
    await after('Up', 'pet 7');
    await after('Up', 'pet 6');
    await key(desktop, 'Return');
    await waitForView('chat');
    expect(await panel.binding()).toMatchObject({ active_pet_id: 'pet-6' });
  }, testTimeout);

  it('cuts an emoji that is a long text to its slot and leaves the name its room', async () => {
    await signInWith(12);
    const rows = await panel.exec<{ emoji: number; name: number; cut: boolean; typeInside: boolean }[]>(
      `return [...document.querySelectorAll('.picker .pet')].map((row) => {
         const r = row.getBoundingClientRect();
         const emoji = row.querySelector('.emoji').getBoundingClientRect();
         const name = row.querySelector('.name');
         const type = row.querySelector('.type').getBoundingClientRect();
         return { emoji: emoji.width, name: name.getBoundingClientRect().width, cut: name.scrollWidth > name.clientWidth,
                  typeInside: type.left >= r.left && type.right <= r.right };
       });`,
    );
    const plain = rows.filter((_, i) => i !== 2);
    const long = rows[2];
    // The long text's slot is no wider than the widest single emoji beside it.
    expect(long.emoji).toBeLessThanOrEqual(Math.max(...plain.map((r) => r.emoji)) + 1);
    expect(long.emoji).toBeGreaterThan(20);
    expect(long.name).toBeGreaterThan(120);
    expect(long.cut).toBe(true);
    expect(long.typeInside).toBe(true);
    // Every other row keeps its emoji whole and its name uncut.
    for (const row of plain) expect(row).toMatchObject({ cut: false, typeInside: true });
    expect(await panel.exec<string>(`return document.querySelectorAll('.picker .emoji')[2].textContent;`)).toBe(longEmoji);
    await shot('long-emoji');
  }, testTimeout);

  it('wraps emoji inside the chat bubble, a long chain joined by ZWJ too', async () => {
    // A sign-in with one pet leads straight to the chat view.
    await openPanel(desktop, driven);
    cloud.configure({ pets: pets(1), qr: { waitingPolls: 0 } });
    await waitForView('chat');
    for (const [i, reply] of [zwjSequences, emojiRun, zwjChain].entries()) {
      cloud.scriptNext('pet_chat', { kind: 'result', result: { content: [{ type: 'text', text: reply }] } });
      await waitFor('the text field open for a line', async () =>
        (await panel.exec<boolean>('return !document.querySelector(".chat textarea").disabled;')) || undefined,
      );
      await panel.focusOn('.chat textarea');
      await typeText(desktop, `emoji ${i}`);
      await key(desktop, 'Return');
      // The bubble may show places to break a line (zero-width spaces) that the reply does not carry.
      await panel.waitForTexts(`the reply ${i} in a bubble`, '.chat .row.pet .bubble',
        (texts) => texts.some((t) => t.replaceAll('\u200b', '') === reply), 20_000);
      const fit = await panel.exec<{
        lines: number;
        outside: string[];
        textWidth: number;
        bubble: Rect & { scrollWidth: number; clientWidth: number; overflowX: string };
        row: Rect;
        list: Rect;
      }>(
        `const bubble = [...document.querySelectorAll('.chat .row.pet .bubble')]
           .find((b) => b.textContent.replaceAll('\\u200b', '') === arguments[0]);
         const box = (r) => ({ top: r.top, bottom: r.bottom, left: r.left, right: r.right });
         const range = document.createRange();
         range.selectNodeContents(bubble);
         const b = bubble.getBoundingClientRect();
         const pieces = [...range.getClientRects()].filter((r) => r.width > 0);
         const outside = pieces.filter((r) => r.left < b.left - 1 || r.right > b.right + 1).map((r) => JSON.stringify(box(r)));
         return { lines: new Set(pieces.map((r) => Math.round(r.top))).size, outside,
                  textWidth: Math.max(...pieces.map((r) => r.right)) - Math.min(...pieces.map((r) => r.left)),
                  bubble: { ...box(b), scrollWidth: bubble.scrollWidth, clientWidth: bubble.clientWidth,
                            overflowX: getComputedStyle(bubble).overflowX },
                  row: box(bubble.parentElement.getBoundingClientRect()),
                  list: box(document.querySelector('.chat .messages').getBoundingClientRect()) };`,
        reply,
      );
      // The bubble never grows past its row, nor the row past the list.
      expect(fit.bubble.left).toBeGreaterThanOrEqual(fit.row.left);
      expect(fit.bubble.right).toBeLessThanOrEqual(fit.row.right);
      expect(fit.row.right).toBeLessThanOrEqual(fit.list.right);
      expect(fit.outside).toEqual([]);
      expect(fit.lines).toBeGreaterThan(1);
      expect(fit.bubble.scrollWidth).toBeLessThanOrEqual(fit.bubble.clientWidth);
    }
    await shot('emoji-bubbles');
  }, testTimeout);
});
