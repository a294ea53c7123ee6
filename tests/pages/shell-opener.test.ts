import { afterEach, describe, expect, it } from 'vitest';
import { installLinkOpener } from '$lib/shell/linkOpener';
import { openUrl } from '$lib/shell/opener';
import { installFakeNative, removeFakeNative } from './shell-native';

afterEach(removeFakeNative);

describe('openUrl', () => {
  it('asks the opener and passes its refusal on', async () => {
    const calls = installFakeNative(({ args }) => {
      if (!String(args.url).startsWith('https://')) throw `Not allowed to open url ${args.url}`;
      return null;
    });
    await openUrl(new URL('https://mivo.im/adopt'));
    await expect(openUrl('file:///etc/passwd')).rejects.toBe('Not allowed to open url file:///etc/passwd');
    expect(calls.map((c) => c.args)).toEqual([{ url: 'https://mivo.im/adopt' }, { url: 'file:///etc/passwd' }]);
  });
});

// Just enough of the DOM for the listener: elements with a parent chain, and
// a window that holds the click listeners.
interface FakeNode {
  nodeName: string;
  parentNode: FakeNode | null;
  href?: string;
  target?: string;
  hasAttribute?: (name: string) => boolean;
}

function element(nodeName: string, parentNode: FakeNode | null, attrs: { href?: string; target?: string } = {}): FakeNode {
  return {
    nodeName,
    parentNode,
    href: attrs.href ?? '',
    target: attrs.target ?? '',
    hasAttribute: (name) => name === 'href' && attrs.href !== undefined,
  };
}

type Listener = (event: Event) => void;

function fakeDocument() {
  const listeners: Listener[] = [];
  const win = {
    addEventListener: (_: string, l: Listener) => listeners.push(l),
    removeEventListener: (_: string, l: Listener) => listeners.splice(listeners.indexOf(l), 1),
  };
  const doc = { defaultView: win } as unknown as Document;
  return { doc, win, listeners };
}

describe('installLinkOpener', () => {
  const body = element('BODY', null);

  function click(target: FakeNode, init: Partial<MouseEvent> = {}) {
    const event = {
      button: 0,
      defaultPrevented: false,
      metaKey: false,
      altKey: false,
      ctrlKey: false,
      shiftKey: false,
      target,
      composedPath: () => [] as EventTarget[],
      prevented: false,
      preventDefault() {
        this.prevented = true;
      },
      ...init,
    };
    return event;
  }

  const blank = (href: string) => element('A', body, { href, target: '_blank' });
  const plain = (href: string) => element('A', body, { href });
  const inside = (anchor: FakeNode) => element('SPAN', element('STRONG', anchor));

  const cases: { name: string; target: FakeNode; init?: Partial<MouseEvent>; opened: boolean }[] = [
    { name: 'target _blank https', target: blank('https://claude.ai/download'), opened: true },
    { name: 'a click inside the link', target: inside(blank('https://ollama.com/')), opened: true },
    { name: 'http', target: blank('http://example.com/'), opened: true },
    { name: 'mailto', target: blank('mailto:a@example.com'), opened: true },
    { name: 'tel', target: blank('tel:+8610000000'), opened: true },
    { name: 'Ctrl on a plain link', target: plain('https://mivo.im/'), init: { ctrlKey: true }, opened: true },
    { name: 'Shift on a plain link', target: plain('https://mivo.im/'), init: { shiftKey: true }, opened: true },
    { name: 'a plain link', target: plain('https://mivo.im/'), opened: false },
    { name: 'another scheme', target: blank('file:///etc/passwd'), opened: false },
    { name: 'the app itself', target: blank('mivo://app/panel'), opened: false },
    { name: 'javascript', target: blank('javascript:alert(1)'), opened: false },
    { name: 'secondary button', target: blank('https://mivo.im/'), init: { button: 2 }, opened: false },
    { name: 'middle button', target: blank('https://mivo.im/'), init: { button: 1 }, opened: false },
    { name: 'Meta held', target: blank('https://mivo.im/'), init: { metaKey: true }, opened: false },
    { name: 'Alt held', target: blank('https://mivo.im/'), init: { altKey: true }, opened: false },
    { name: 'cancelled by the page', target: blank('https://mivo.im/'), init: { defaultPrevented: true }, opened: false },
    { name: 'a link without href', target: element('A', body, { target: '_blank' }), opened: false },
    { name: 'not in a link', target: element('BUTTON', body), opened: false },
  ];

  for (const c of cases) {
    it(`${c.opened ? 'opens' : 'leaves'}: ${c.name}`, async () => {
      const { doc, listeners } = fakeDocument();
      const calls = installFakeNative(() => null);
      installLinkOpener(doc);
      const event = click(c.target, c.init);
      listeners.forEach((l) => l(event as unknown as Event));
      await new Promise((r) => setTimeout(r, 0));
      expect(event.prevented).toBe(c.opened);
      const anchor = [c.target, c.target.parentNode, c.target.parentNode?.parentNode].find((n) => n?.nodeName === 'A');
      expect(calls).toEqual(c.opened ? [{ cmd: 'opener:open_url', args: { url: anchor?.href } }] : []);
    });
  }

  it('uses the composed path when there is one, and can be removed', async () => {
    const { doc, listeners } = fakeDocument();
    const calls = installFakeNative(() => {
      throw 'no browser';
    });
    const remove = installLinkOpener(doc);
    const link = blank('https://mivo.im/adopt');
    const event = click(element('SPAN', null), { composedPath: () => [element('SPAN', null), link] as unknown as EventTarget[] });
    listeners.forEach((l) => l(event as unknown as Event));
    await new Promise((r) => setTimeout(r, 0));
    expect(event.prevented).toBe(true);
    expect(calls.length).toBe(1); // the failure is swallowed
    remove();
    expect(listeners).toEqual([]);
  });
});
