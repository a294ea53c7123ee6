// Makes an element a drag region of its window: a primary-button press on the
// element itself (not on a child such as a logo or a button) lets the window
// manager move the window, and a double click toggles maximisation.
import { startDragging, toggleMaximize } from '$lib/shell/window';

export function dragRegion(node: HTMLElement) {
  const onMouseDown = (event: MouseEvent) => {
    if (event.button !== 0 || event.target !== node) return;
    event.preventDefault();
    if (event.detail === 2) {
      void toggleMaximize().catch(() => {});
    } else {
      void startDragging().catch(() => {});
    }
  };
  node.addEventListener('mousedown', onMouseDown);
  return {
    destroy() {
      node.removeEventListener('mousedown', onMouseDown);
    },
  };
}
