// The application events of a page that reloads, and what the test build
// prints at its start.
//
// A page's listeners belong to that page: once it reloads (or comes back after
// its web process was lost) the new page listens anew, and an event reaches it
// once, under the new listener's id. And the test build starts quietly: a
// newcomer following the README sees no warning of the libraries at start.

import { describe, expect, it } from 'vitest';

import { useDesktop, useDrivenApp, waitFor, waitForAppReady, type Push } from './harness';

const desktop = useDesktop('event-listeners');
const driven = useDrivenApp(desktop);

// The application events that a page received, each as { event, id }.
const heard = (pushes: Push[]) =>
  pushes
    .filter((p) => p.kind === 'event')
    .map((p) => {
      const { event, id } = p.payload as { event: string; id: number };
      return { event, id };
    });

describe('the test build', () => {
  it('prints no warning or critical message of its libraries at start', async () => {
    // useDrivenApp has found both views, so the panel's view (made in the pet
    // view's web process) exists and its page has loaded.
    const lines = driven.app.proc.stderr.split('\n').filter((line) => /\b(CRITICAL|WARNING) \*\*/.test(line));
    expect(lines).toEqual([]);
  });
});

describe('a page that reloads', () => {
  it('hears an event once, under the listener its new page made', async () => {
    const { pages } = driven;
    const old = await pages.invokeOk<number>('pet', 'event:listen', { event: 'listener-probe' });

    // The old page is marked, so that only its successor counts as loaded.
    await pages.exec('pet', 'window.__e2eOldPage = true;');
    await pages.use('pet');
    await pages.driver.navigate().refresh();
    await waitFor('the pet page to be a new one', async () =>
      pages.exec<boolean>('pet', 'return window.__e2eOldPage !== true;'),
    );
    await waitForAppReady(driven);

    await pages.recordPushes('pet');
    const fresh = await pages.invokeOk<number>('pet', 'event:listen', { event: 'listener-probe' });
    await pages.invokeOk('pet', 'event:listen', { event: 'listener-probe-end' });
    expect(fresh).not.toBe(old);

    await pages.invokeOk('panel', 'event:emit', { event: 'listener-probe', payload: null });
    // Pushes reach a page in the order they were sent: once the end marker is
    // there, every push of the probe is there too.
    await pages.invokeOk('panel', 'event:emit', { event: 'listener-probe-end', payload: null });
    const events = await waitFor('the end marker in the reloaded pet page', async () => {
      const got = heard(await pages.pushes('pet'));
      if (got.some((e) => e.event === 'listener-probe-end')) return got;
      throw new Error(`heard so far: ${JSON.stringify(got)}`);
    });
    expect(events.filter((e) => e.event === 'listener-probe')).toEqual([{ event: 'listener-probe', id: fresh }]);
  });
});
