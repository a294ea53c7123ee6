// Opens in the system browser the links that would open a new browsing
// context, so that they never open inside the app's own windows.
//
// A click is taken when it is made with the primary button, no page handler
// has cancelled it, neither Meta nor Alt is held, it is on or inside an `a`
// element with an href, the link opens in a new context (target "_blank") or
// Ctrl or Shift is held, and the link's scheme is http:, https:, mailto: or
// tel:. Then the page's default action is cancelled and the address goes to
// the opener.
import { openUrl } from './opener';

const openedSchemes = new Set(['http:', 'https:', 'mailto:', 'tel:']);

interface AnchorLike {
  nodeName: string;
  href: string;
  target: string;
  hasAttribute(name: string): boolean;
}

function isLinkWithAddress(node: unknown): node is AnchorLike {
  const n = node as Partial<AnchorLike> | null;
  return (
    typeof n?.nodeName === 'string' &&
    n.nodeName.toUpperCase() === 'A' &&
    typeof n.href === 'string' &&
    typeof n.hasAttribute === 'function' &&
    n.hasAttribute('href')
  );
}

// The event's target and its ancestors, innermost first.
function pathOf(event: MouseEvent): unknown[] {
  if (typeof event.composedPath === 'function') {
    const path = event.composedPath();
    if (path.length > 0) return path;
  }
  const path: unknown[] = [];
  for (let node = event.target as Node | null; node; node = node.parentNode) path.push(node);
  return path;
}

function schemeOf(address: string): string | null {
  try {
    return new URL(address).protocol;
  } catch {
    return null;
  }
}

function onClick(event: MouseEvent): void {
  if (event.button !== 0 || event.defaultPrevented || event.metaKey || event.altKey) return;
  const link = pathOf(event).find(isLinkWithAddress);
  if (!link) return;
  if (link.target.toLowerCase() !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
  const scheme = schemeOf(link.href);
  if (scheme === null || !openedSchemes.has(scheme)) return;
  event.preventDefault();
  void openUrl(link.href).catch(() => {});
}

// Installs the listener on the document's window, so that it sees a click
// after the page's own handlers; returns the function that removes it.
export function installLinkOpener(doc: Document): () => void {
  const target: EventTarget = doc.defaultView ?? doc;
  const listener = (event: Event) => onClick(event as MouseEvent);
  target.addEventListener('click', listener);
  return () => target.removeEventListener('click', listener);
}
