// Pointer and keyboard input through the XTEST extension (xdotool), as a
// user's hands would give it: the event goes wherever the pointer is or to
// the window that has the keyboard focus or grab.

import type { Desktop } from './desktop';

export type Button = 'left' | 'middle' | 'right';

const buttonNumber: Record<Button, string> = { left: '1', middle: '2', right: '3' };

// One xdotool run per gesture: the server takes its events in order, so the
// pointer has arrived before the button goes down.
export async function mouseMove(d: Desktop, x: number, y: number): Promise<void> {
  await d.check('xdotool', ['mousemove', String(x), String(y)]);
}

export async function click(d: Desktop, x: number, y: number, button: Button = 'left'): Promise<void> {
  await d.check('xdotool', ['mousemove', String(x), String(y), 'click', buttonNumber[button]]);
}

export async function mouseDown(d: Desktop, button: Button = 'left'): Promise<void> {
  await d.check('xdotool', ['mousedown', buttonNumber[button]]);
}

export async function mouseUp(d: Desktop, button: Button = 'left'): Promise<void> {
  await d.check('xdotool', ['mouseup', buttonNumber[button]]);
}

/** Presses keys one after another, in xdotool's names: "Down", "Return", "alt+F4". */
export async function key(d: Desktop, ...keys: string[]): Promise<void> {
  await d.check('xdotool', ['key', '--delay', '50', ...keys]);
}

/** Types a text as key presses into the window that has the keyboard focus. */
export async function typeText(d: Desktop, text: string): Promise<void> {
  await d.check('xdotool', ['type', '--delay', '40', '--', text]);
}
