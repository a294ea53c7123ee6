// The two tray icons in an XEmbed tray (trayer), clicked as a user would.

import { beforeEach, describe, expect, it } from 'vitest';

import {
  click,
  key,
  requestClose,
  screenshot,
  searchWindows,
  useDesktop,
  useDrivenApp,
  waitFor,
  waitForWindowState,
  windowInfo,
  type Button,
  type WindowInfo,
} from './harness';

const desktop = useDesktop('tray', { tray: true });

interface TrayIcons {
  /** The icon the configuration declares, "main": no menu, no handler. */
  declared: WindowInfo;
  /** The icon with the menu; its id is the process id and a counter. */
  working: WindowInfo;
}

describe('the tray', () => {
  // Each test ends the app or changes its windows for good.
  const driven = useDrivenApp(desktop, {}, { start: 'each' });
  let icons: TrayIcons;

  beforeEach(async () => {
    const pid = String(driven.app.pid);
    // An icon's embedded window carries the icon's name as its WM_CLASS.
    const embedded = async (classname: string) => {
      const [id] = await searchWindows(desktop, ['--all', '--pid', pid, '--classname', classname]);
      const info = id ? await windowInfo(desktop, id) : undefined;
      return info?.viewable ? info : undefined;
    };
    icons = await waitFor('both tray icons embedded in the tray', async () => {
      const declared = await embedded('^main$');
      const working = await embedded(`^${pid}-[0-9]+$`);
      return declared && working ? { declared, working } : undefined;
    });
  });

  const clickIcon = (icon: WindowInfo, button: Button) =>
    click(desktop, icon.x + Math.floor(icon.width / 2), icon.y + Math.floor(icon.height / 2), button);

  /** The app's open popup menus: shown override-redirect windows that are neither pet nor panel. */
  const openMenus = async (): Promise<WindowInfo[]> => {
    const ids = await searchWindows(desktop, ['--all', '--pid', String(driven.app.pid), '--onlyvisible', '--classname', '^mivo$']);
    const menus: WindowInfo[] = [];
    for (const id of ids) {
      if (id === driven.windows.pet || id === driven.windows.panel) continue;
      const info = await windowInfo(desktop, id);
      if (info?.viewable && info.overrideRedirect) menus.push(info);
    }
    return menus;
  };
  const waitForMenu = () => waitFor('the tray menu to open', async () => (await openMenus()).length > 0);
  const waitForNoMenu = () => waitFor('the tray menu to close', async () => (await openMenus()).length === 0);
  const petShown = () => waitForWindowState(desktop, driven.windows.pet, 'the pet window shown', (w) => !!w?.viewable);
  const hidePet = async () => {
    await driven.pages.invokeOk('pet', 'window:hide');
    await waitForWindowState(desktop, driven.windows.pet, 'the pet window hidden', (w) => !!w && !w.viewable);
  };

  it('shows two icons with the same jellyfish image', async () => {
    const side = Math.min(icons.declared.width, icons.declared.height, icons.working.width, icons.working.height);
    // The icons draw a moment after the tray embeds them.
    await waitFor('both icons drawn alike', async () => {
      const shot = await screenshot(desktop);
      const declared = shot.region(icons.declared.x, icons.declared.y, side, side);
      const working = shot.region(icons.working.x, icons.working.y, side, side);
      // An image, not an empty slot: the tile and the jellyfish give many colours.
      const colours = new Set(declared.map((p) => p.join())).size;
      const differ = working.filter((p, i) => p.join() !== declared[i].join()).length;
      if (colours > 16 && differ === 0) return true;
      throw new Error(`${colours} colours in the declared icon, ${differ} pixels differ in the working one`);
    });
  });

  it('shows the hidden pet and opens the menu on a left click of the working icon', async () => {
    await hidePet();
    await clickIcon(icons.working, 'left');
    await petShown();
    await waitForMenu();
    await key(desktop, 'Escape');
    await waitForNoMenu();
    expect(driven.app.proc.alive()).toBe(true);
  });

  it('opens the menu on a right click without showing the pet, and ignores the middle button and the declared icon', async () => {
    await hidePet();
    await clickIcon(icons.declared, 'left');
    await clickIcon(icons.declared, 'right');
    await clickIcon(icons.working, 'middle');
    await clickIcon(icons.working, 'right');
    // The clicks arrive in order, so once the right click's menu is open the
    // earlier clicks have been handled: none of them showed the pet or held
    // a menu of its own (which would have taken the right click).
    await waitForMenu();
    expect(await windowInfo(desktop, driven.windows.pet)).toMatchObject({ viewable: false });
    expect(await openMenus()).toHaveLength(1);
    await key(desktop, 'Escape');
    await waitForNoMenu();
  });

  it('shows the pet with "显示宠物" and ends the process with status 0 with "退出"', async () => {
    await hidePet();
    await clickIcon(icons.working, 'right');
    await waitForMenu();
    await key(desktop, 'Down', 'Return'); // the first item
    await petShown();
    await waitForNoMenu();

    await clickIcon(icons.working, 'right');
    await waitForMenu();
    await key(desktop, 'Down', 'Down', 'Return'); // the second item
    expect(await driven.app.waitExit()).toEqual({ code: 0, signal: null });
  });

  it('after the pet window is closed, finds no pet to show and still quits with "退出"', async () => {
    await requestClose(desktop, driven.windows.pet);
    await waitForWindowState(desktop, driven.windows.pet, 'the pet window destroyed', (w) => w === undefined);
    await clickIcon(icons.working, 'left');
    await waitForMenu();
    await key(desktop, 'Down', 'Return');
    await waitForNoMenu();
    expect(driven.app.proc.alive()).toBe(true);

    await clickIcon(icons.working, 'left');
    await waitForMenu();
    await key(desktop, 'Down', 'Down', 'Return');
    expect(await driven.app.waitExit()).toEqual({ code: 0, signal: null });
  });
});
