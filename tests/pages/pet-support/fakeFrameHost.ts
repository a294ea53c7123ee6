// A window, document and canvas for the jellyfish's frame loop, with an
// animation-frame clock that the test advances by hand.
import type { LoopCanvas, LoopEnvironment, PetCanvasProps } from '$lib/pet/petCanvasLoop';
import { RecordingContext } from './recordingContext';

type Handler = (event: Event) => void;

export class FakeTarget {
  listeners = new Map<string, Set<Handler>>();
  addEventListener(type: string, fn: Handler): void {
    if (!this.listeners.has(type)) this.listeners.set(type, new Set());
    this.listeners.get(type)!.add(fn);
  }
  removeEventListener(type: string, fn: Handler): void {
    this.listeners.get(type)?.delete(fn);
  }
  dispatch(type: string, event: object = {}): void {
    for (const fn of [...(this.listeners.get(type) ?? [])]) fn(event as Event);
  }
  count(): number {
    return [...this.listeners.values()].reduce((n, set) => n + set.size, 0);
  }
}

export class FakeWindow extends FakeTarget {
  devicePixelRatio: number | undefined = 1;
  private nextHandle = 1;
  pending = new Map<number, (stamp: number) => void>();
  requestAnimationFrame(fn: (stamp: number) => void): number {
    const handle = this.nextHandle++;
    this.pending.set(handle, fn);
    return handle;
  }
  cancelAnimationFrame(handle: number): void {
    this.pending.delete(handle);
  }
  /** Runs the callbacks pending now with the given stamp. */
  tick(stamp: number): void {
    const callbacks = [...this.pending.values()];
    this.pending.clear();
    for (const fn of callbacks) fn(stamp);
  }
}

export class FakeDocument extends FakeTarget {
  hidden = false;
  setHidden(hidden: boolean): void {
    this.hidden = hidden;
    this.dispatch('visibilitychange');
  }
}

export class FakeCanvas extends FakeTarget {
  width = 300;
  height = 150;
  style = { width: '', height: '' };
  ctx: RecordingContext | null = new RecordingContext();
  box = { left: 40, top: 20 };
  constructor(public parentElement: FakeTarget | null = new FakeTarget()) {
    super();
  }
  getContext(): never {
    return this.ctx as never;
  }
  getBoundingClientRect() {
    return this.box;
  }
}

export function fakeHost(userAgent: string | undefined = 'Mozilla/5.0 (X11; Linux x86_64)') {
  const window = new FakeWindow();
  const document = new FakeDocument();
  const canvas = new FakeCanvas();
  const env: LoopEnvironment = { window, document, userAgent };
  const props: PetCanvasProps = { activity: 'idle', mood: 'neutral', accentColor: '#c8f6ff', ambientParticles: true };
  return { window, document, canvas, env, props, asCanvas: canvas as unknown as LoopCanvas };
}

/** How many frames the recording context has seen drawn (each frame clears the canvas once). */
export function framesDrawn(ctx: RecordingContext): number {
  return ctx.calls.filter((c) => c.op === 'clearRect').length;
}
