// The embed page from the static build, in a real browser engine, driven by a
// host page through window messages.
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { packageFileText } from '../../pages/src/lib/pet/packageFiles';
import { copyManifest, defaultRuntimeState } from '../../pages/src/lib/pet/petPackage';
import { launchChromium } from './embed-support/browser';
import { useResource, waitFor } from './harness';
import { boxOf, channel, openEmbedHost, type EmbedHost } from './embed-support/embedHost';
import { serveWebDir } from './embed-support/staticServer';
import { webDir } from './embed-support/webDir';

const defaults = { ...defaultRuntimeState };
const stateKeys = Object.keys(defaults);

// Counts what the page asks of the audio engine, in every frame of the page.
const audioProbe = `(() => {
  const counts = { contexts: 0, oscillators: 0 };
  window.__audio = counts;
  const Base = window.AudioContext;
  window.AudioContext = class extends Base {
    constructor(...args) { super(...args); counts.contexts++; }
    createOscillator() { counts.oscillators++; return super.createOscillator(); }
  };
})();`;

// The static build, served, and a browser: no desktop and no app.
const web = useResource('the web folder', webDir, (w) => w.dispose());
const server = useResource('the static server', () => serveWebDir(web.dir));
const browser = useResource('the browser', launchChromium);

async function withHost(query: string, body: (host: EmbedHost) => Promise<void>, init = audioProbe): Promise<void> {
  const host = await openEmbedHost(browser, server.origin, query, init);
  try {
    await body(host);
  } finally {
    await host.close();
  }
}

const audioCounts = (host: EmbedHost) =>
  host.frame.evaluate(() => (window as unknown as { __audio: { contexts: number; oscillators: number } }).__audio);

describe('embed page', () => {
  it('announces itself at mount with the manifest and the look of its query', async () => {
    await withHost('mood=happy&color=%23ff8800&scale=1.5&label=+hi+', async (host) => {
      const [ready] = await host.received();
      expect(Object.keys(ready)).toEqual(['channel', 'type', 'manifest', 'state']);
      expect(ready).toEqual({
        channel,
        type: 'pet:ready',
        manifest: copyManifest(),
        state: { ...defaults, mood: 'happy', accentColor: '#ff8800', scale: 1.5, label: 'hi' },
      });
      expect(Object.keys(ready.state as object)).toEqual(stateKeys);
      expect(await host.frame.title()).toBe('米沃 mivo Canvas');
      expect(await host.frame.locator('meta[name="viewport"][content="width=device-width, initial-scale=1"]').count()).toBeGreaterThan(0);
      expect(await boxOf(host.frame, '.pet-button')).toMatchObject({ width: 225, height: 276 });
      const canvas = await host.frame.evaluate(() => {
        const c = document.querySelector('canvas.mivo-desk') as HTMLCanvasElement;
        return { w: c.width, h: c.height, css: [c.style.width, c.style.height], hidden: c.getAttribute('aria-hidden') };
      });
      expect(canvas).toEqual({ w: 150, h: 184, css: ['150px', '184px'], hidden: 'true' });

      // The jellyfish is drawn, translucent, and moving.
      const picture = () =>
        host.frame.evaluate(() => {
          const c = document.querySelector('canvas.mivo-desk') as HTMLCanvasElement;
          const data = c.getContext('2d')!.getImageData(0, 0, c.width, c.height).data;
          let painted = 0;
          let opaque = 0;
          let sum = 0;
          for (let i = 3; i < data.length; i += 4) {
            if (data[i] > 0) painted++;
            if (data[i] === 255) opaque++;
            sum = (sum * 31 + data[i] + data[i - 1]) % 1000000007;
          }
          return { painted, opaque, sum };
        });
      // The first frame may come a moment after the announcement.
      const first = await waitFor('the first frame of the jellyfish', async () => {
        const p = await picture();
        return p.painted > 0 && p;
      });
      expect(first.painted).toBeGreaterThan(150 * 184 * 0.2);
      expect(first.opaque).toBeLessThan(first.painted * 0.2);
      // A later frame differs; a busy machine may draw it late.
      await waitFor('a later frame', async () => (await picture()).sum !== first.sum);
    });
  });

  it('answers identify, set, patch and reset, and ignores what is not for it', async () => {
    await withHost('', async (host) => {
      await host.send({ channel, type: 'pet:identify' });
      const [first, again] = await host.waitForMessages(2);
      expect(again).toEqual(first);

      const [set] = await host.exchange({ channel, type: 'pet:set-state', state: { activity: 'talk', scale: 'big' } });
      expect(set).toEqual({ channel, type: 'pet:state', state: { ...defaults, activity: 'talk' } });
      expect(Object.keys(set)).toEqual(['channel', 'type', 'state']);

      const [patched] = await host.exchange({ channel, type: 'pet:patch-state', patch: { scale: 3, accentColor: 'red' } });
      expect(patched.state).toEqual({ ...defaults, activity: 'talk', scale: 2.4 });
      expect(await boxOf(host.frame, '.pet-button')).toMatchObject({ width: 360, height: 442 });
      expect(await boxOf(host.frame, '.shell')).toMatchObject({ width: 360 });

      const [unchanged] = await host.exchange({ channel, type: 'pet:patch-state' });
      expect(unchanged.state).toEqual(patched.state);

      for (const ignored of [
        { channel, type: 7, patch: { mood: 'grumpy' } },
        { channel: 'mivo.pet-canvas/v2', type: 'pet:reset' },
        JSON.stringify({ channel, type: 'pet:reset' }),
        { channel, type: 'pet:state', state: {} },
        { channel, type: 'pet:clicked' },
        { channel, type: 'pet:dance' },
      ]) {
        expect(await host.exchange(ignored), JSON.stringify(ignored)).toEqual([]);
      }

      const [reset] = await host.exchange({ channel, type: 'pet:reset' });
      expect(reset.state).toEqual(defaults);
      expect(await boxOf(host.frame, '.pet-button')).toMatchObject({ width: 150, height: 184 });
    });
  });

  it('sizes follow the scale and the caption follows the label', async () => {
    await withHost('scale=0.6', async (host) => {
      expect(await boxOf(host.frame, '.pet-button')).toMatchObject({ width: 90, height: 110 });
      expect(await boxOf(host.frame, '.shell')).toMatchObject({ width: 90 });
      expect(await host.frame.evaluate(() => document.querySelector<HTMLElement>('.pet-button')!.style.getPropertyValue('--pet-scale'))).toBe('0.6');
      expect(await boxOf(host.frame, '.label')).toBeNull();

      await host.exchange({ channel, type: 'pet:patch-state', patch: { label: '   ' } });
      expect(await boxOf(host.frame, '.label')).toBeNull();

      await host.exchange({ channel, type: 'pet:patch-state', patch: { label: '<b>米沃</b>' } });
      const button = (await boxOf(host.frame, '.pet-button'))!;
      const label = (await boxOf(host.frame, '.label'))!;
      expect(await host.frame.locator('.label').textContent()).toBe('<b>米沃</b>');
      expect(label.y - (button.y + button.height)).toBeCloseTo(8, 1);
      expect(label.x + label.width / 2).toBeCloseTo(button.x + button.width / 2, 1);
      // Seen, not cut off by the page's hidden overflow.
      const seen = await host.frame.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.className ?? '', {
        x: label.x + label.width / 2,
        y: label.y + label.height / 2,
      });
      expect(seen).toContain('label');
    });
  });

  it('a click plays the sound and tells the host; the keyboard does the same', async () => {
    await withHost('activity=walk', async (host) => {
      await host.frame.locator('.pet-button').click();
      const [, clicked] = await host.waitForMessages(2);
      expect(clicked).toEqual({ channel, type: 'pet:clicked', state: { ...defaults, activity: 'walk' } });
      expect(await audioCounts(host)).toEqual({ contexts: 1, oscillators: 6 });

      await host.frame.locator('.pet-button').focus();
      await host.frame.page().keyboard.press('Enter');
      const messages = await host.waitForMessages(3);
      expect(messages[2].type).toBe('pet:clicked');
      expect(await audioCounts(host)).toEqual({ contexts: 1, oscillators: 12 });

      expect(await host.exchange({ channel, type: 'pet:play-sfx' })).toEqual([]);
      await host.frame.waitForFunction(() => (window as unknown as { __audio: { oscillators: number } }).__audio.oscillators === 18);
    });
  });

  it('with the sound off a click makes no sound and primes nothing, but is still reported', async () => {
    await withHost('sound=off', async (host) => {
      await host.frame.locator('.pet-button').click();
      const [, clicked] = await host.waitForMessages(2);
      expect(clicked).toMatchObject({ type: 'pet:clicked', state: { soundEnabled: false } });
      expect(await host.exchange({ channel, type: 'pet:play-sfx' })).toEqual([]);
      expect(await audioCounts(host)).toEqual({ contexts: 0, oscillators: 0 });
    });
  });

  it('a page that is not framed posts to itself and ignores its own messages', async () => {
    const context = await browser.newContext();
    try {
      const page = await context.newPage();
      await page.addInitScript(() => {
        const seen: unknown[] = [];
        (window as unknown as { seen: unknown[] }).seen = seen;
        addEventListener('message', (event) => seen.push(event.data));
      });
      await page.goto(`${server.origin}/embed/mivo/`);
      await page.waitForFunction(() => (window as unknown as { seen: unknown[] }).seen.length >= 1);
      await page.evaluate((c) => {
        window.postMessage({ channel: c, type: 'pet:reset' }, '*');
        window.postMessage({ channel: c, type: 'pet:identify' }, '*');
      }, channel);
      await page.waitForFunction(() => (window as unknown as { seen: unknown[] }).seen.length >= 5);
      // A second identify fences the page's own messages: any answer to them would
      // arrive before the ready that answers it.
      await page.evaluate((c) => window.postMessage({ channel: c, type: 'pet:identify' }, '*'), channel);
      await page.waitForFunction(() => (window as unknown as { seen: Array<{ type: string }> }).seen.filter((m) => m.type === 'pet:ready').length >= 3);
      const types = await page.evaluate(() => (window as unknown as { seen: Array<{ type: string }> }).seen.map((m) => m.type));
      expect(types).toEqual(['pet:ready', 'pet:reset', 'pet:identify', 'pet:state', 'pet:ready', 'pet:identify', 'pet:ready']);
    } finally {
      await context.close();
    }
  });

  it('serves the pet package files as rendered from the package constants', async () => {
    const manifest = await fetch(`${server.origin}/pet-packages/mivo/manifest.json`);
    expect(manifest.headers.get('content-type')).toBe('application/json');
    expect(await manifest.text()).toBe(packageFileText('manifest.json', 'https://unused.example'));
    const schemaText = await readFile(join(web.dir, 'pet-packages/mivo/runtime-schema.json'), 'utf8');
    const origin = new URL(JSON.parse(schemaText).$id).origin;
    expect(schemaText).toBe(packageFileText('runtime-schema.json', origin));
  });
});

describe('bubble sound', () => {
  // The page's own sound, rendered by an offline engine standing in for the speakers.
  const offlineEngine = `(() => {
    window.AudioContext = class extends OfflineAudioContext {
      constructor() {
        super({ numberOfChannels: 1, length: 48000, sampleRate: 48000 });
        window.__offline = this;
      }
      get state() { return 'running'; }
    };
  })();`;

  it('is audible, peaks in its first 0.3 s and is 80 dB down after 0.62 s', async () => {
    await withHost(
      '',
      async (host) => {
        await host.exchange({ channel, type: 'pet:play-sfx' });
        const result = await host.frame.evaluate(async () => {
          const ctx = (window as unknown as { __offline: OfflineAudioContext }).__offline;
          const data = (await ctx.startRendering()).getChannelData(0);
          const rate = ctx.sampleRate;
          let peak = 0;
          let peakAt = 0;
          data.forEach((v, i) => {
            if (Math.abs(v) > peak) [peak, peakAt] = [Math.abs(v), i / rate];
          });
          // The sound starts 10 ms after it is asked for.
          const tailFrom = Math.ceil((0.01 + 0.62) * rate);
          let tail = 0;
          for (let i = tailFrom; i < data.length; i++) tail = Math.max(tail, Math.abs(data[i]));
          return { peak, peakAt, tail };
        });
        expect(result.peak).toBeGreaterThan(0.05);
        expect(result.peak).toBeLessThanOrEqual(1);
        expect(result.peakAt).toBeLessThan(0.3);
        expect(result.tail).toBeLessThan(result.peak * 1e-4);
      },
      offlineEngine,
    );
  });
});
