// What the end-to-end tests of the panel's chat and adoption views add to the panel's shared test support: the
// fixture as the local pet service, the tool calls a fixture received, a driver for the real panel window that
// reads its DOM, clicks with the X pointer and types into it, and screenshots over a dark and a light desktop.

import { rpcMessages, startFixture, type FixturePetService } from '../../fixture';
import {
  click,
  key,
  stays,
  typeText,
  waitFor,
  waitForWindowState,
  windowInfo,
  type Desktop,
  type DrivenApp,
} from '../harness';
import { clickInPanel, lookAt } from './panelDesk';

export const localPort = 18789;

/** The fixture as the local pet service of adoption mode. */
export function startLocalFixture(): Promise<FixturePetService> {
  return startFixture({ port: localPort });
}

export interface ToolCall {
  name: string;
  arguments: Record<string, unknown>;
}

/** The tool calls a fixture received, in order; `name` keeps those of one tool. */
export function toolCalls(service: FixturePetService, name?: string): ToolCall[] {
  const calls: ToolCall[] = [];
  for (const message of rpcMessages(service.mcpRequests)) {
    const params = message.params as ToolCall | undefined;
    if (message.method === 'tools/call' && params && (!name || params.name === name)) calls.push(params);
  }
  return calls;
}

/** Waits until a fixture has received `count` calls of a tool, and answers them. */
export function waitForToolCalls(service: FixturePetService, name: string, count = 1): Promise<ToolCall[]> {
  return waitFor(`${count} ${name} call(s)`, async () => {
    const calls = toolCalls(service, name);
    if (calls.length < count) throw new Error(`${calls.length} so far`);
    return calls;
  });
}

/** The real panel window of a driven app: what its page shows, and the X pointer on its elements. */
export class PanelWindow {
  constructor(
    private readonly desktop: Desktop,
    private readonly driven: DrivenApp,
  ) {}

  /** Opens the panel as a user does, with a click on the pet. */
  async open(): Promise<void> {
    let pet = await windowInfo(this.desktop, this.driven.windows.pet);
    if (!pet) throw new Error('the pet window is gone');
    // The panel opens above the pet only when it fits there, and below it
    // otherwise, where on a low screen it would lie off the bottom edge: the
    // pet stands low enough first, as a user would drag it.
    // The pet page may still be placing its window at start, which would undo
    // an earlier move: move until the pet stays low enough.
    const fitsAbove = 8 + 520;
    const low = Math.min(this.desktop.height - pet.height, fitsAbove + 32);
    // That placement can come late on a busy machine: the pet must stay low
    // for a while before the click.
    const stand = async () => {
      const now = await windowInfo(this.desktop, this.driven.windows.pet);
      if (!now) throw new Error('the pet window is gone');
      return now;
    };
    pet = await waitFor(
      'the pet low enough for the panel above it, and staying there',
      async () => {
        const now = await stand();
        if (now.y < fitsAbove) {
          await this.driven.pages.invokeOk('pet', 'move_pet_window', { x: now.x, y: low });
          throw new Error(`the pet stands at (${now.x}, ${now.y})`);
        }
        await stays('the pet low', async () => ((await stand()).y >= fitsAbove ? true : 'it moved up'), { forMs: 1500 });
        return stand();
      },
      { timeoutMs: 40_000 },
    );
    await click(this.desktop, pet.x + Math.round(pet.width / 2), pet.y + Math.round(pet.height / 2));
    await waitForWindowState(this.desktop, this.driven.windows.panel, 'the panel on the screen', (w) => !!w?.viewable);
  }

  /** Opens the panel with a click on the pet, unless it is on the screen already (a click would close it). */
  async show(): Promise<void> {
    if ((await windowInfo(this.desktop, this.driven.windows.panel))?.viewable) return;
    await this.open();
  }

  /** Types a line into the chat's text field with real keys and sends it with Enter. */
  async sendLine(text: string): Promise<void> {
    await this.focusOn('.chat textarea');
    await typeText(this.desktop, text);
    await waitFor('the typed line in the field', async () => {
      const value = await this.exec<string>('return document.querySelector(".chat textarea").value;');
      if (value !== text) throw new Error(JSON.stringify(value));
      return true;
    });
    await key(this.desktop, 'Return');
  }

  /** Runs a script in the panel page. */
  exec<T>(script: string, ...args: unknown[]): Promise<T> {
    return this.driven.pages.exec<T>('panel', script, ...args);
  }

  /** The text content of every element that the selector finds, trimmed. */
  texts(selector: string): Promise<string[]> {
    return this.exec<string[]>(
      'return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim());',
      selector,
    );
  }

  /** Waits until the texts of the selector's elements pass the check, and answers them. */
  waitForTexts(what: string, selector: string, check: (texts: string[]) => boolean, timeoutMs = 15_000): Promise<string[]> {
    return waitFor(
      what,
      async () => {
        const texts = await this.texts(selector);
        if (!check(texts)) throw new Error(`${selector}: ${JSON.stringify(texts)}`);
        return texts;
      },
      { timeoutMs },
    );
  }

  /** Waits until an element that the selector finds shows exactly this text. */
  waitForText(selector: string, text: string, timeoutMs?: number): Promise<string[]> {
    return this.waitForTexts(`"${text}" in ${selector}`, selector, (t) => t.includes(text), timeoutMs);
  }

  /** Clicks with the X pointer on the middle of the first element that the selector finds. */
  clickOn(selector: string): Promise<void> {
    return clickInPanel(this.desktop, this.driven, selector);
  }

  /**
   * Clicks on an element that takes the keyboard and waits until keys reach it: the window manager hands the
   * keyboard to the panel window a moment after the click.
   */
  async focusOn(selector: string): Promise<void> {
    await this.clickOn(selector);
    await waitFor(`the keyboard at ${selector} in the panel`, async () => {
      const focused = (await this.desktop.check('xdotool', ['getwindowfocus'])).trim();
      const inPage = await this.exec<boolean>(
        'return document.hasFocus() && document.activeElement === document.querySelector(arguments[0]);',
        selector,
      );
      if (focused !== this.driven.windows.panel || !inPage) throw new Error(`X focus ${focused}, page focus ${inPage}`);
      return true;
    });
  }

  /**
   * Fills the web storage up to its last few characters with the chat histories of other pets
   * (`mivo_chat_filler-N`), each one long entry followed by `shortAfter` entries of one character; answers how
   * many histories it wrote and the name of the refusal that ended it.
   */
  fillStorageWithChats(shortAfter = 0): Promise<{ keys: number; refused: string }> {
    return this.exec(
      `let size = 1 << 20, n = 0, refused = '';
       const short = Array.from({ length: arguments[0] }, () => ({ role: 'pet', text: 'f' }));
       while (size >= 1) {
         try {
           localStorage.setItem('mivo_chat_filler-' + n, JSON.stringify([{ role: 'pet', text: 'f'.repeat(size) }, ...short]));
           n += 1;
         } catch (error) {
           refused = error.name;
           size = size >> 1;
         }
       }
       return { keys: n, refused };`,
      shortAfter,
    );
  }

  /** The stored binding, parsed. */
  binding(): Promise<Record<string, unknown> | null> {
    return this.exec(`const t = localStorage.getItem('mivo_binding'); return t && JSON.parse(t);`);
  }
}

/** Screenshots for a person to look at (when MIVO_E2E_SHOTS names a folder), over a dark and a light desktop. */
export async function lookOverBoth(desktop: Desktop, name: string): Promise<void> {
  if (!process.env.MIVO_E2E_SHOTS) return;
  for (const [shade, colour] of [
    ['dark', '#1d232a'],
    ['light', '#eef1f4'],
  ]) {
    await desktop.setRootColor(colour);
    await lookAt(desktop, `${name}-${shade}`);
  }
}

/**
 * The pet page's animation frames, counted from `start()` on: the pet's frame loop runs on while the panel works,
 * since both pages share one web process.
 */
export class PetFrames {
  constructor(private readonly driven: DrivenApp) {}

  /** Starts counting the frames in `window.__frames`. */
  async start(): Promise<void> {
    await this.driven.pages.exec(
      'pet',
      `window.__frames = 0;
       const tick = () => { window.__frames += 1; requestAnimationFrame(tick); };
       requestAnimationFrame(tick);`,
    );
  }

  /** The frames counted so far. */
  drawn(): Promise<number> {
    return this.driven.pages.exec<number>('pet', 'return window.__frames;');
  }

  /** Waits until the pet has drawn ten more frames than it had when this was called. */
  async expectDrawing(since = 'before'): Promise<void> {
    const drawn = await this.drawn();
    await waitFor('more pet frames', async () => {
      const now = await this.drawn();
      if (now < drawn + 10) throw new Error(`${now} frames, ${drawn} ${since}`);
      return true;
    });
  }
}
