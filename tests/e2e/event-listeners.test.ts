// The application events of a page that reloads or loses its web process, and
// what the test build prints at its start.
//
// A page's listeners belong to that page: once it reloads (or comes back after
// its web process was lost) the new page listens anew, and an event reaches it
// once, under the new listener's id. And the test build starts quietly: a
// newcomer following the README sees no warning of the libraries at start.

import { describe, expect, it } from 'vitest';

import {
  engineProcesses,
  openSession,
  useDesktop,
  useDrivenApp,
  waitFor,
  waitForAppReady,
  type PageSession,
  type Push,
} from './harness';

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
    await pages.invokeOk('panel', 'event:emit', { event: 'listener-probe-end', payload: null });
    expect(await probeHeardBy(pages, 'pet')).toEqual([{ event: 'listener-probe', id: fresh }]);
  });
});

describe('the pages after their web process is lost', () => {
  it('hear an event once each, under the listeners their new pages made', async () => {
    const { app } = driven;
    for (const label of ['pet', 'panel'] as const) {
      await driven.pages.invokeOk(label, 'event:listen', { event: 'listener-probe' });
      await driven.pages.exec(label, 'window.__e2eOldPage = true;');
    }
    // Both pages share the one web process; the app loads them again in a new one.
    const lost = [...engineProcesses(app.pid)].filter(([, command]) => command === 'WebKitWebProcess');
    expect(lost).toHaveLength(1);
    process.kill(lost[0][0], 'SIGKILL');

    // The driver ends its session with the process; a new one drives the new pages.
    const pages = await waitFor('a WebDriver session on the new pages', () => openSession(app), { timeoutMs: 60_000 });
    try {
      const fresh: Record<string, number> = {};
      for (const label of ['pet', 'panel'] as const) {
        await waitFor(`the ${label} page to be a new one`, async () =>
          pages.exec<boolean>(label, 'return document.readyState === "complete" && window.__e2eOldPage !== true;'),
        );
        await pages.recordPushes(label);
        fresh[label] = await pages.invokeOk<number>(label, 'event:listen', { event: 'listener-probe' });
        await pages.invokeOk(label, 'event:listen', { event: 'listener-probe-end' });
      }
      await pages.invokeOk('panel', 'event:emit', { event: 'listener-probe', payload: null });
      await pages.invokeOk('panel', 'event:emit', { event: 'listener-probe-end', payload: null });
      for (const label of ['pet', 'panel'] as const) {
        expect(await probeHeardBy(pages, label)).toEqual([{ event: 'listener-probe', id: fresh[label] }]);
      }
    } finally {
      await pages.close();
    }
  });
});

/**
 * What the page of `label` heard of the probe, once the end marker emitted
 * after it is there: pushes reach a page in the order they were sent, so every
 * push of the probe has come by then.
 */
async function probeHeardBy(pages: PageSession, label: 'pet' | 'panel'): Promise<{ event: string; id: number }[]> {
  const events = await waitFor(`the end marker in the ${label} page`, async () => {
    const got = heard(await pages.pushes(label));
    if (got.some((e) => e.event === 'listener-probe-end')) return got;
    throw new Error(`heard so far: ${JSON.stringify(got)}`);
  });
  return events.filter((e) => e.event === 'listener-probe');
}
