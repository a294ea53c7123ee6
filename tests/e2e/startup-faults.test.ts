// Start-up on a desktop with a tray host: the process writes only its own
// texts.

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
});
