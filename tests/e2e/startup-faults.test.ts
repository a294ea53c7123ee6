// Start-up on a desktop with a tray host, and a start where no thread can be
// started: the process writes only its own texts and ends by its status,
// never by a signal.

import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';

import { keepScreenshot, searchWindows, sleep, startApp, startDesktop, waitFor, windowInfo, type Desktop } from './harness';

let desktop: Desktop;

beforeAll(async () => {
  desktop = await startDesktop({ tray: true });
});

afterAll(async () => {
  await desktop?.stop();
  expect(await desktop?.leftovers()).toEqual([]);
});

afterEach(async ({ task }) => {
  if (task.result?.state === 'fail' && !task.fails) await keepScreenshot(desktop, `startup-faults-${task.name}`);
});

describe('start-up', () => {
  it('writes nothing to stderr when a tray host embeds both icons', async () => {
    const app = await startApp(desktop);
    try {
      await app.waitForWindows();
      const pid = String(app.pid);
      const embedded = async (classname: string) => {
        const [id] = await searchWindows(desktop, ['--all', '--pid', pid, '--classname', classname]);
        return id !== undefined && (await windowInfo(desktop, id))?.viewable === true;
      };
      await waitFor('both tray icons embedded in the tray', async () =>
        (await embedded('^main$')) && (await embedded(`^${pid}-[0-9]+$`)),
      );
      // Let the icons and both pages draw their first frames.
      await sleep(1500);
      expect(app.proc.alive()).toBe(true);
      expect(app.proc.stderr).toBe('');
      expect(app.proc.stdout).toBe('');
    } finally {
      await app.stop();
    }
  });

  it('ends with status 101 and says why when no thread can be started', async () => {
    // The limit on processes counts threads too. A superuser is exempt from it,
    // so the app then runs as an unprivileged user who runs nothing else.
    const asUser = process.getuid?.() === 0 ? ['setpriv', '--reuid=65534', '--regid=65534', '--clear-groups'] : [];
    const app = await startApp(desktop, { wrapper: [...asUser, 'prlimit', '--nproc=1', '--'] });
    expect(await app.waitExit()).toEqual({ code: 101, signal: null });
    expect(app.proc.stderr).toMatch(/^unable to create thread with 8MiB stack: \S.*\n$/);
    expect(app.proc.stdout).toBe('');
    // No window was shown.
    expect(await searchWindows(desktop, ['--all', '--pid', String(app.pid)])).toEqual([]);
  });
});
