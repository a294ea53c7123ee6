// The native commands, called from the app's own pages through the test build,
// and what they do to the real windows and the process.

import { chmodSync, mkdirSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';

import { describe, expect, it } from 'vitest';

import {
  portIsFree,
  requestClose,
  SINGLE_INSTANCE_PORT,
  useDesktop,
  useDrivenApp,
  waitForWindowState,
  windowInfo,
} from './harness';

const desktop = useDesktop('commands');
// An app that a test starts with options of its own.
const ownApp = useDrivenApp(desktop, {}, { start: 'test' });

const missing = (cmd: string, key: string) =>
  `invalid args \`${key}\` for command \`${cmd}\`: command ${cmd} missing required key ${key}`;
const invalid = (cmd: string, key: string, what: string) => `invalid args \`${key}\` for command \`${cmd}\`: ${what}`;
const pet = { petX: 0, petY: 0, petW: 160, petH: 200, scale: 1 };

describe('argument errors and unknown names', () => {
  const driven = useDrivenApp(desktop);

  it.each([
    ['pet', 'Quit_app', {}, 'Command Quit_app not found'],
    ['panel', 'show_pet', {}, 'Command show_pet not found'],
    ['pet', 'check_local_server', {}, missing('check_local_server', 'port')],
    ['panel', 'check_local_server', { port: 70000 }, invalid('check_local_server', 'port', 'invalid value: integer `70000`, expected u16')],
    ['pet', 'check_local_server', { port: '18789' }, invalid('check_local_server', 'port', 'invalid type: string "18789", expected u16')],
    ['pet', 'move_pet_window', { x: 10.5, y: 3 }, invalid('move_pet_window', 'x', 'invalid type: floating point `10.5`, expected i32')],
    ['pet', 'move_pet_window', {}, missing('move_pet_window', 'x')],
    ['pet', 'move_pet_window', [1, 2], missing('move_pet_window', 'x')],
    ['pet', 'move_pet_window', { x: null, y: 3 }, invalid('move_pet_window', 'x', 'invalid type: null, expected i32')],
    ['pet', 'move_pet_window', { x: 1, y: 2147483648 }, invalid('move_pet_window', 'y', 'invalid value: integer `2147483648`, expected i32')],
    ['pet', 'toggle_pet_panel', { ...pet, petW: -1 }, invalid('toggle_pet_panel', 'petW', 'invalid value: integer `-1`, expected u32')],
    ['pet', 'toggle_pet_panel', { ...pet, scale: '1' }, invalid('toggle_pet_panel', 'scale', 'invalid type: string "1", expected f64')],
    ['panel', 'toggle_pet_panel', { petX: true }, invalid('toggle_pet_panel', 'petX', 'invalid type: boolean `true`, expected i32')],
  ] as const)('from %s: %s %j answers its error', async (label, cmd, args, error) => {
    expect(await driven.pages.invoke(label, cmd, args)).toEqual({ ok: false, error });
  });

  it('leaves the panel closed after a refused toggle', async () => {
    await driven.pages.invoke('pet', 'toggle_pet_panel', { ...pet, petW: -1 });
    // A refused toggle flips nothing, so the next close does nothing either
    // and the next toggle opens the panel.
    await driven.pages.invokeOk('pet', 'close_pet_panel');
    await driven.pages.invokeOk('pet', 'toggle_pet_panel', { petX: 400, petY: 600, petW: 160, petH: 200, scale: 1 });
    await waitForWindowState(desktop, driven.windows.panel, 'the panel to open', (w) => !!w?.viewable);
    await driven.pages.invokeOk('pet', 'toggle_pet_panel', { petX: 400, petY: 600, petW: 160, petH: 200, scale: 1 });
    await waitForWindowState(desktop, driven.windows.panel, 'the panel to close', (w) => !w?.viewable);
  });

  it('answers check_local_server by whether something listens on the port', async () => {
    const server = createServer((s) => s.destroy());
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    const port = (server.address() as { port: number }).port;
    expect(await driven.pages.invoke('panel', 'check_local_server', { port })).toEqual({ ok: true, value: true });
    await new Promise((resolve) => server.close(resolve));
    expect(await driven.pages.invoke('panel', 'check_local_server', { port })).toEqual({ ok: true, value: false });
    expect(await driven.pages.invoke('panel', 'check_local_server', { port: 0 })).toEqual({ ok: true, value: false });
  });
});

it('finds the local model runners that are on PATH', async () => {
  // Only ollama on PATH, beside the system's own tools (which is one of them).
  const bin = join(desktop.scratch('path'), 'bin');
  mkdirSync(bin);
  writeFileSync(join(bin, 'ollama'), '#!/bin/sh\nexit 0\n');
  chmodSync(join(bin, 'ollama'), 0o755);
  await ownApp.start({ env: { PATH: `${bin}:/usr/bin:/bin` } });
  expect(await ownApp.pages.invoke('panel', 'detect_local_llm')).toEqual({ ok: true, value: ['ollama'] });
});

describe('window work', () => {
  const driven = useDrivenApp(desktop, {}, { start: 'each', ready: 'placed' });

  const panelAt = (x: number, y: number, width: number, height: number) =>
    waitForWindowState(
      desktop,
      driven.windows.panel,
      `the panel shown at (${x}, ${y}), ${width}x${height}`,
      (w) => !!w && w.viewable && w.x === x && w.y === y && w.width === width && w.height === height,
    );
  const panelHidden = () =>
    waitForWindowState(desktop, driven.windows.panel, 'the panel hidden', (w) => !!w && !w.viewable);

  it('moves the pet window with move_pet_window, ignoring unknown keys', async () => {
    expect(await driven.pages.invoke('pet', 'move_pet_window', { x: 300, y: 250, z: 1 })).toEqual({ ok: true, value: null });
    await waitForWindowState(
      desktop,
      driven.windows.pet,
      'the pet window at (300, 250), 160x200',
      (w) => !!w && w.x === 300 && w.y === 250 && w.width === 160 && w.height === 200,
    );
  });

  it('opens the panel beside the pet and hides it again with toggle_pet_panel, placing it anew at each opening', async () => {
    const openings = [
      // pet x, y, width, height, scale -> panel x, y, width, height
      [{ petX: 400, petY: 600, petW: 160, petH: 200, scale: 1 }, [290, 72, 380, 520]],
      [{ petX: 400, petY: 50, petW: 160, petH: 200, scale: 1 }, [290, 258, 380, 520]],
      [{ petX: 500, petY: 700, petW: 176, petH: 220, scale: 1.1 }, [379, 120, 418, 572]],
    ] as const;
    for (const [args, [x, y, w, h]] of openings) {
      expect(await driven.pages.invoke('pet', 'toggle_pet_panel', args)).toEqual({ ok: true, value: null });
      await panelAt(x, y, w, h);
      expect(await driven.pages.invoke('pet', 'toggle_pet_panel', args)).toEqual({ ok: true, value: null });
      await panelHidden();
    }
  });

  it('hides the panel with close_pet_panel only when a toggle opened it', async () => {
    // Shown by other means, the panel is left alone.
    await driven.pages.invokeOk('panel', 'window:show');
    await waitForWindowState(desktop, driven.windows.panel, 'the panel shown', (w) => !!w?.viewable);
    expect(await driven.pages.invoke('pet', 'close_pet_panel')).toEqual({ ok: true, value: null });
    expect(await windowInfo(desktop, driven.windows.panel)).toMatchObject({ viewable: true });
    await driven.pages.invokeOk('panel', 'window:hide');
    await panelHidden();

    const toggle = { petX: 400, petY: 600, petW: 160, petH: 200, scale: 1 };
    await driven.pages.invokeOk('pet', 'toggle_pet_panel', toggle);
    await panelAt(290, 72, 380, 520);
    expect(await driven.pages.invoke('panel', 'close_pet_panel')).toEqual({ ok: true, value: null });
    await panelHidden();
    // The flag was cleared: the next toggle opens the panel again.
    await driven.pages.invokeOk('pet', 'toggle_pet_panel', toggle);
    await panelAt(290, 72, 380, 520);
  });

  it('only hides the panel on a close request, so the process and the panel page live on', async () => {
    const toggle = { petX: 400, petY: 600, petW: 160, petH: 200, scale: 1 };
    await driven.pages.invokeOk('pet', 'toggle_pet_panel', toggle);
    await panelAt(290, 72, 380, 520);
    await requestClose(desktop, driven.windows.panel);
    await panelHidden();
    expect(driven.app.proc.alive()).toBe(true);
    expect(await driven.pages.invoke('panel', 'window:outer_size')).toEqual({
      ok: true,
      value: { width: 380, height: 520 },
    });
    // The close cleared the flag: the next toggle opens rather than hides.
    await driven.pages.invokeOk('pet', 'toggle_pet_panel', toggle);
    await panelAt(290, 72, 380, 520);
  });

  it('destroys the pet window on its close request while the process lives on', async () => {
    await requestClose(desktop, driven.windows.pet);
    await waitForWindowState(desktop, driven.windows.pet, 'the pet window destroyed', (w) => w === undefined);
    expect(driven.app.proc.alive()).toBe(true);
    // The panel page still answers, and without a pet window the move does nothing.
    expect(await driven.pages.invoke('panel', 'move_pet_window', { x: 10, y: 10 })).toEqual({ ok: true, value: null });
    expect(await driven.pages.invoke('panel', 'window:outer_size')).toEqual({
      ok: true,
      value: { width: 380, height: 520 },
    });
  });

  it('ends the process with status 0 on quit_app, freeing the port for the next start', async () => {
    // Its answer races the end of the process, so only the end is checked.
    await driven.pages.fire('pet', 'quit_app');
    expect(await driven.app.waitExit()).toEqual({ code: 0, signal: null });
    expect(await portIsFree(SINGLE_INSTANCE_PORT)).toBe(true);
    await driven.start();
    expect(await driven.pages.invoke('pet', 'close_pet_panel')).toEqual({ ok: true, value: null });
  });
});
