// Start-up on a desktop with a tray host, and a start where no thread can be
// started: the process writes only its own texts and ends by its status,
// never by a signal.

import { describe, expect, it } from 'vitest';

import { near, rgb, screenshot, searchWindows, stays, useApp, useDesktop, waitFor, windowInfo } from './harness';

const DESKTOP_COLOUR = '#3366cc';
const desktop = useDesktop('startup-faults', { tray: true, rootColor: DESKTOP_COLOUR });
// The release build, started by each test; one of them must fail to start, and the other watches its windows come.
const app = useApp(desktop, {}, { start: 'test', ready: 'process' });

describe('start-up', () => {
  it('writes nothing to stderr when a tray host embeds both icons', async () => {
    await app.start();
    const windows = await app.waitForWindows();
    const pid = String(app.pid);
    const embedded = async (classname: string) => {
      const [id] = await searchWindows(desktop, ['--all', '--pid', pid, '--classname', classname]);
      return id !== undefined && (await windowInfo(desktop, id))?.viewable === true;
    };
    await waitFor('both tray icons embedded in the tray', async () =>
      (await embedded('^main$')) && (await embedded(`^${pid}-[0-9]+$`)),
    );
    // The pet page draws its first frames on the screen, and a word it or
    // the icons had to say would come with them.
    await waitFor('the pet page painted inside its window', async () => {
      const pet = await windowInfo(desktop, windows.pet);
      if (!pet) throw new Error('the pet window is gone');
      const inside = (await screenshot(desktop)).region(pet.x, pet.y, pet.width, pet.height);
      return inside.some((p) => !near(p, rgb(DESKTOP_COLOUR)));
    }, { timeoutMs: 30_000 });
    await stays(
      'a silent app',
      () =>
        (app.proc.alive() && app.proc.stderr === '' && app.proc.stdout === '') ||
        `alive ${app.proc.alive()}, stdout ${JSON.stringify(app.proc.stdout)}, stderr ${JSON.stringify(app.proc.stderr)}`,
      { forMs: 1500 },
    );
    expect(app.proc.alive()).toBe(true);
    expect(app.proc.stderr).toBe('');
    expect(app.proc.stdout).toBe('');
  });

  it('ends with status 101 and says why when no thread can be started', async () => {
    // The limit on processes counts threads too. A superuser is exempt from it,
    // so the app then runs as an unprivileged user who runs nothing else.
    const asUser = process.getuid?.() === 0 ? ['setpriv', '--reuid=65534', '--regid=65534', '--clear-groups'] : [];
    await app.start({ wrapper: [...asUser, 'prlimit', '--nproc=1', '--'] });
    expect(await app.waitExit()).toEqual({ code: 101, signal: null });
    expect(app.proc.stderr).toMatch(/^unable to create thread with 8MiB stack: \S.*\n$/);
    expect(app.proc.stdout).toBe('');
    // No window was shown.
    expect(await searchWindows(desktop, ['--all', '--pid', String(app.pid)])).toEqual([]);
  });
});
