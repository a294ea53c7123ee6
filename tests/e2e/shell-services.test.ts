// The shell services that the pages reach through the grant: refusals, the
// window queries in physical pixels, window dragging, and application events
// between windows.

import { beforeAll, describe, expect, it } from 'vitest';

import {
  dragPointer,
  movePointer,
  PointerGrabWatch,
  stays,
  useDesktop,
  useDrivenApp,
  waitFor,
  waitForPetPlaced,
  waitForWindowState,
  windowInfo,
  type Label,
  type Push,
} from './harness';

const desktop = useDesktop('shell', { width: 1280, height: 800 });

describe('the grant and application events', () => {
  const driven = useDrivenApp(desktop);

  const labels: Label[] = ['pet', 'panel'];

  it.each(
    labels.flatMap((label) =>
      [
        'window:set_background_color',
        'window:close',
        'window:destroy',
        'window:set_decorations',
        'window:set_always_on_top',
        'window:create',
        'shell:execute',
      ].map((cmd) => [label, cmd] as const),
    ),
  )('refuses %s the ungranted %s', async (label, cmd) => {
    expect(await driven.pages.invoke(label, cmd, { color: [0, 0, 0, 0] })).toEqual({
      ok: false,
      error: `Command ${cmd} not allowed by ACL`,
    });
  });

  it('leaves the pet window in place after a refused call', async () => {
    await driven.pages.invoke('pet', 'window:close');
    expect(await windowInfo(desktop, driven.windows.pet)).toMatchObject({ viewable: true });
  });

  const eventsOf = (pushes: Push[], event: string) =>
    pushes
      .filter((p) => p.kind === 'event' && (p.payload as { event: string }).event === event)
      .map((p) => p.payload as { event: string; id: number; payload: unknown });

  it('delivers an event emitted in the pet window to a listener in the panel, and to one target only with emit_to', async () => {
    await driven.pages.recordPushes('panel');
    await driven.pages.recordPushes('pet');
    const panelId = await driven.pages.invokeOk<number>('panel', 'event:listen', { event: 'e2e-ping' });
    const petId = await driven.pages.invokeOk<number>('pet', 'event:listen', { event: 'e2e-ping' });

    await driven.pages.invokeOk('pet', 'event:emit', { event: 'e2e-ping', payload: { n: 1, text: '米沃' } });
    await waitFor('the panel to hear e2e-ping', async () => eventsOf(await driven.pages.pushes('panel'), 'e2e-ping').length === 1);
    expect(eventsOf(await driven.pages.pushes('panel'), 'e2e-ping')).toEqual([
      { event: 'e2e-ping', id: panelId, payload: { n: 1, text: '米沃' } },
    ]);

    // Aimed at the pet window, the event reaches its listener and not the
    // panel's. Pushes to one page arrive in order, so once the panel has
    // heard a later event it would have heard this one.
    await driven.pages.invokeOk('panel', 'event:emit_to', { target: 'pet', event: 'e2e-ping', payload: { n: 2 } });
    await driven.pages.invokeOk('pet', 'event:emit', { event: 'e2e-ping', payload: { n: 3 } });
    await waitFor('the panel to hear the third e2e-ping', async () => eventsOf(await driven.pages.pushes('panel'), 'e2e-ping').length >= 2);
    expect(eventsOf(await driven.pages.pushes('panel'), 'e2e-ping').map((e) => e.payload)).toEqual([{ n: 1, text: '米沃' }, { n: 3 }]);
    await waitFor('the pet to hear all three', async () => eventsOf(await driven.pages.pushes('pet'), 'e2e-ping').length === 3);
    expect(eventsOf(await driven.pages.pushes('pet'), 'e2e-ping')).toEqual([
      { event: 'e2e-ping', id: petId, payload: { n: 1, text: '米沃' } },
      { event: 'e2e-ping', id: petId, payload: { n: 2 } },
      { event: 'e2e-ping', id: petId, payload: { n: 3 } },
    ]);

    // After unlisten the panel hears nothing more.
    await driven.pages.invokeOk('panel', 'event:unlisten', { event: 'e2e-ping', eventId: panelId });
    await driven.pages.invokeOk('pet', 'event:emit', { event: 'e2e-ping', payload: { n: 4 } });
    await driven.pages.invokeOk('panel', 'event:listen', { event: 'e2e-after' });
    await driven.pages.invokeOk('pet', 'event:emit', { event: 'e2e-after', payload: null });
    await waitFor('the panel to hear e2e-after', async () => eventsOf(await driven.pages.pushes('panel'), 'e2e-after').length === 1);
    expect(eventsOf(await driven.pages.pushes('panel'), 'e2e-ping')).toHaveLength(2);
  });

  it('tells every listener where a window has moved', async () => {
    await driven.pages.recordPushes('panel');
    await driven.pages.invokeOk('panel', 'event:listen', { event: 'shell:window-moved' });
    await driven.pages.invokeOk('pet', 'move_pet_window', { x: 333, y: 222 });
    await waitFor('the panel to hear the pet move to (333, 222)', async () =>
      eventsOf(await driven.pages.pushes('panel'), 'shell:window-moved').some(
        (e) => JSON.stringify(e.payload) === JSON.stringify({ label: 'pet', x: 333, y: 222 }),
      ),
    );
  });
});

describe('window dragging', () => {
  const driven = useDrivenApp(desktop);

  beforeAll(async () => {
    await waitForPetPlaced(desktop, driven);
  });

  // What a page does with its drag region: a press hands the window to the
  // window manager. The press goes no further, so that the pet page's own
  // handling of it (a drag of its own once the pointer moves) stays out.
  const installDragRegion = `
    window.__presses = [];
    document.addEventListener('mousedown', (event) => {
      event.stopPropagation();
      window.__presses.push(event.detail);
      if (event.button === 0) window.webkit.messageHandlers.mivo.postMessage({ cmd: 'window:start_dragging', args: {} });
    }, true);`;

  it('lets the window manager move the pet window with the pointer after start_dragging', async () => {
    await driven.pages.exec('pet', installDragRegion);
    const before = await windowInfo(desktop, driven.windows.pet);
    if (!before) throw new Error('the pet window is gone');
    const from = { x: before.x + 80, y: before.y + 100 };
    // The window manager takes the drag from the pointer's place at the call,
    // which the press makes.
    const drag = await dragPointer(desktop, from, { x: from.x + 120, y: from.y + 70 }, { window: driven.windows.pet });
    expect(drag.handOver).toEqual(from);
    expect(drag.after).toMatchObject({ x: before.x + 120, y: before.y + 70 });
    expect(await driven.pages.exec<number[]>('pet', 'return window.__presses')).toHaveLength(1);
    expect(await driven.pages.invokeOk('pet', 'window:outer_position')).toEqual({ x: before.x + 120, y: before.y + 70 });
  });

  it('starts no drag when the button is no longer held', async () => {
    const before = await windowInfo(desktop, driven.windows.pet);
    if (!before) throw new Error('the pet window is gone');
    const watch = await PointerGrabWatch.start(desktop, driven.windows.pet, { x: before.x + 40, y: before.y + 40 });
    try {
      watch.mark();
      await driven.pages.invokeOk('pet', 'window:start_dragging');
      await movePointer(desktop, { x: before.x + 40, y: before.y + 40 }, { x: before.x + 90, y: before.y + 60 });
      // A move the window manager had been handed would begin with its grab
      // of the pointer and follow the pointer at once.
      await stays(
        'the pet window in place, the pointer not taken',
        async () => {
          if (watch.grabbed()) return 'the window manager took the pointer';
          const now = await windowInfo(desktop, driven.windows.pet);
          return (now?.x === before.x && now?.y === before.y) || `the window is at (${now?.x}, ${now?.y})`;
        },
        { forMs: 1000 },
      );
    } finally {
      await watch.stop();
    }
  });

  // A double click on a drag region sends this (the page side is unit-tested);
  // a real double click races the window manager's move grab of the first press.
  it('toggles the panel’s maximisation and back', async () => {
    await driven.pages.invokeOk('panel', 'window:show');
    await waitForWindowState(desktop, driven.windows.panel, 'the panel shown', (w) => !!w?.viewable);
    const panel = await windowInfo(desktop, driven.windows.panel);
    if (!panel) throw new Error('the panel window is gone');
    await driven.pages.invokeOk('panel', 'window:internal_toggle_maximize');
    await waitFor('the panel to be maximised', async () => (await driven.pages.invokeOk<boolean>('panel', 'window:is_maximized')) === true);
    expect((await windowInfo(desktop, driven.windows.panel))?.width).toBeGreaterThan(panel.width);
    await driven.pages.invokeOk('panel', 'window:internal_toggle_maximize');
    await waitForWindowState(desktop, driven.windows.panel, 'the panel at its size again', (w) => w?.width === panel.width);
    // The pet window's size is fixed, so it is never maximised.
    await driven.pages.invokeOk('pet', 'window:internal_toggle_maximize');
    expect(await driven.pages.invokeOk<boolean>('pet', 'window:is_maximized')).toBe(false);
  });
});

describe.each([1, 2])('window queries at display scale %i', (scale) => {
  const driven = useDrivenApp(desktop, { env: { GDK_SCALE: String(scale) } });

  it('answers the monitor, the outer position and the outer size in physical pixels', async () => {
    const monitor = await driven.pages.invokeOk<{ size: unknown; position: unknown; scaleFactor: number }>(
      'pet',
      'window:current_monitor',
    );
    expect(monitor).toMatchObject({ position: { x: 0, y: 0 }, size: { width: 1280, height: 800 }, scaleFactor: scale });

    const x11 = await windowInfo(desktop, driven.windows.pet);
    expect(x11).toMatchObject({ width: 160 * scale, height: 200 * scale });
    expect(await driven.pages.invokeOk('pet', 'window:outer_position')).toEqual({ x: x11!.x, y: x11!.y });
    expect(await driven.pages.invokeOk('pet', 'window:outer_size')).toEqual({ width: 160 * scale, height: 200 * scale });
    expect(await driven.pages.invokeOk('panel', 'window:outer_size')).toEqual({ width: 380 * scale, height: 520 * scale });
    expect(await driven.pages.invokeOk('pet', 'window:scale_factor')).toBe(scale);
    expect(await driven.pages.exec('pet', 'return window.devicePixelRatio')).toBe(scale);
  });

  it('moves the pet window to a place in physical pixels at its scaled size', async () => {
    // An odd place: at scale 2 it has no logical equivalent, so a move in
    // logical pixels would miss it.
    await driven.pages.invokeOk('pet', 'move_pet_window', { x: 301, y: 251 });
    await waitForWindowState(
      desktop,
      driven.windows.pet,
      `the pet window at (301, 251), ${160 * scale}x${200 * scale}`,
      (w) => !!w && w.x === 301 && w.y === 251 && w.width === 160 * scale && w.height === 200 * scale,
    );
    await driven.pages.invokeOk('pet', 'move_pet_window', { x: 302, y: 252 });
    await waitForWindowState(desktop, driven.windows.pet, 'the pet window at (302, 252)', (w) => !!w && w.x === 302 && w.y === 252);
    expect(await driven.pages.invokeOk('pet', 'window:outer_position')).toEqual({ x: 302, y: 252 });
  });

  // At scale 2 an odd physical place has no logical position of its own.
  it('reports an odd physical place exactly', async () => {
    await driven.pages.invokeOk('pet', 'move_pet_window', { x: 301, y: 251 });
    await waitForWindowState(desktop, driven.windows.pet, 'the pet window at (301, 251)', (w) => !!w && w.x === 301 && w.y === 251);
    expect(await driven.pages.invokeOk('pet', 'window:outer_position')).toEqual({ x: 301, y: 251 });
  });
});
