// One host page framing the embed page, with helpers to talk to it.
import type { Browser, BrowserContext, Frame, Page } from 'playwright-core';

export const channel = 'mivo.pet-canvas/v1';

export interface EmbedHost {
  page: Page;
  frame: Frame;
  context: BrowserContext;
  /** Every message the embed page sent to the host so far. */
  received(): Promise<Array<Record<string, unknown>>>;
  /** Waits until the host holds `count` messages and gives them. */
  waitForMessages(count: number): Promise<Array<Record<string, unknown>>>;
  send(data: unknown): Promise<void>;
  /** Sends a message and gives the page's replies to it, using an identify as the fence. */
  exchange(data: unknown): Promise<Array<Record<string, unknown>>>;
  close(): Promise<void>;
}

export async function openEmbedHost(
  browser: Browser,
  origin: string,
  query = '',
  initScript?: string,
): Promise<EmbedHost> {
  const context = await browser.newContext({ viewport: { width: 480, height: 600 } });
  if (initScript) await context.addInitScript(initScript);
  const page = await context.newPage();
  const embed = `/embed/mivo/${query ? `?${query}` : ''}`;
  await page.goto(`${origin}/host.html?embed=${encodeURIComponent(embed)}`);
  await page.waitForFunction(() => (window as unknown as { received: unknown[] }).received.length >= 1, null, {
    timeout: 15_000,
  });
  const frame = page.frames().find((f) => f !== page.mainFrame())!;

  const received = () => page.evaluate(() => (window as unknown as { received: Array<Record<string, unknown>> }).received);
  const waitForMessages = async (count: number) => {
    await page.waitForFunction((n) => (window as unknown as { received: unknown[] }).received.length >= n, count, {
      timeout: 10_000,
    });
    return received();
  };
  const send = (data: unknown) =>
    page.evaluate((d) => (window as unknown as { sendToPet(d: unknown): void }).sendToPet(d), data);

  return {
    page,
    frame,
    context,
    received,
    waitForMessages,
    send,
    async exchange(data) {
      const before = (await received()).length;
      await send(data);
      // Messages are handled in order, so once the identify is answered every
      // reply to the message before it has arrived.
      await send({ channel, type: 'pet:identify' });
      const all = await page
        .waitForFunction(
          (n) => {
            const list = (window as unknown as { received: Array<{ type: string }> }).received.slice(n);
            return list.some((m) => m.type === 'pet:ready') ? list : null;
          },
          before,
          { timeout: 10_000 },
        )
        .then((handle) => handle.jsonValue() as Promise<Array<Record<string, unknown>>>);
      return all.slice(0, all.findIndex((m) => m.type === 'pet:ready'));
    },
    close: () => context.close(),
  };
}

export async function boxOf(frame: Frame, selector: string) {
  return frame.evaluate((s) => {
    const element = document.querySelector(s);
    if (!element) return null;
    const { x, y, width, height } = element.getBoundingClientRect();
    return { x, y, width, height };
  }, selector);
}
