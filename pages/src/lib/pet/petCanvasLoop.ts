// The life of one jellyfish canvas: backing store, frame pacing, visibility and
// the pointer. Kept apart from the component so it runs against plain fakes.
import { backingStoreSize, effectiveRatio } from './backingStore';
import { drawFrame, type FrameContext } from './drawFrame';
import { frameIntervalMs, isFrameDue, particlesDrawn } from './framePacing';
import { petCanvasSize } from './petPackage';
import { createSoftGlow, type LayerCanvas } from './passes/softGlow';
import { createPointerResponse, pointerRest, stepPointerResponse, type PointerResponse } from './pointer';

export interface PetCanvasProps {
  activity: string;
  mood: string;
  accentColor: string;
  ambientParticles: boolean;
}

type Listener = (event: Event) => void;

interface Listenable {
  addEventListener(type: string, listener: Listener): void;
  removeEventListener(type: string, listener: Listener): void;
}

export interface LoopWindow extends Listenable {
  devicePixelRatio?: number;
  requestAnimationFrame(callback: (stamp: number) => void): number;
  cancelAnimationFrame(handle: number): void;
}

export interface LoopDocument extends Listenable {
  readonly hidden: boolean;
}

export interface LoopCanvas extends Listenable {
  width: number;
  height: number;
  readonly style: { width: string; height: string };
  readonly parentElement: Listenable | null;
  getContext(kind: '2d'): FrameContext | null;
  getBoundingClientRect(): { left: number; top: number };
}

export interface LoopEnvironment {
  window: LoopWindow;
  document: LoopDocument;
  /** The platform's user agent text, or nothing where there is none. */
  userAgent: string | undefined;
  /** Where a frame that failed is told; without it the failure is dropped. */
  reportError?: (error: unknown) => void;
  /** A new canvas apart from the page, for the glow drawn on the engine's fast path; without it the glow is the canvas's own shadow. */
  makeLayer?: () => LayerCanvas | null;
}

export interface PetCanvasHandle {
  readonly pointer: Readonly<PointerResponse>;
  destroy(): void;
}

/**
 * Starts drawing on the canvas, reading the props afresh on every drawn frame.
 * Without a 2D context there is nothing to do and nothing is returned.
 */
export function startPetCanvas(
  canvas: LoopCanvas,
  readProps: () => PetCanvasProps,
  env: LoopEnvironment,
): PetCanvasHandle | null {
  const interval = frameIntervalMs(env.userAgent);
  const ctx = canvas.getContext('2d');
  if (!ctx) return null;

  const { window: win, document: doc } = env;
  const pointer = createPointerResponse();
  const pointerTarget = canvas.parentElement ?? canvas;
  const glow = env.makeLayer ? createSoftGlow(ctx, env.makeLayer) : undefined;
  let pending: number | null = null;
  let ratio = 1;
  let lastDrawn = 0;
  // Only the first failing frame is reported, not one every frame.
  let reportedFailure = false;

  function sizeBackingStore(): void {
    ratio = effectiveRatio(win.devicePixelRatio);
    const size = backingStoreSize(ratio);
    canvas.width = size.width;
    canvas.height = size.height;
    canvas.style.width = `${petCanvasSize.width}px`;
    canvas.style.height = `${petCanvasSize.height}px`;
    ctx!.setTransform(ratio, 0, 0, ratio, 0, 0);
  }

  function requestFrame(): void {
    if (pending === null && !doc.hidden) pending = win.requestAnimationFrame(onFrame);
  }

  function onFrame(stamp: number): void {
    pending = null;
    if (doc.hidden) return;
    if (!isFrameDue(stamp, lastDrawn, interval)) {
      requestFrame();
      return;
    }
    // Counting from this stamp, not the previous one plus the interval, keeps a
    // late frame from pulling the next one early.
    lastDrawn = stamp;
    // The next frame is asked for first: a frame that throws (props that
    // cannot be read, a value the drawing cannot take) loses only itself.
    requestFrame();
    try {
      stepPointerResponse(pointer);
      const props = readProps();
      drawFrame(ctx!, {
        t: stamp / 1000,
        activity: props.activity,
        mood: props.mood,
        accentColor: props.accentColor,
        particles: particlesDrawn(env.userAgent, props.ambientParticles),
        ratio,
        tilt: pointer.tilt,
        swayBoost: pointer.swayBoost,
        glow,
      });
    } catch (error) {
      // A drawing cut off midway may leave saved states and a transform
      // behind; sizing the backing store again resets the whole context.
      sizeBackingStore();
      if (!reportedFailure) {
        reportedFailure = true;
        env.reportError?.(error);
      }
    }
  }

  function cancelFrame(): void {
    if (pending !== null) win.cancelAnimationFrame(pending);
    pending = null;
  }

  function onVisibility(): void {
    if (doc.hidden) {
      cancelFrame();
      lastDrawn = 0;
      pointer.x = pointerRest.x;
      pointer.y = pointerRest.y;
    } else {
      requestFrame();
    }
  }

  function onPointerMove(event: Event): void {
    const { clientX, clientY } = event as PointerEvent;
    const box = canvas.getBoundingClientRect();
    pointer.x = clientX - box.left;
    pointer.y = clientY - box.top;
  }

  function onPointerLeave(): void {
    pointer.x = pointerRest.x;
    pointer.y = pointerRest.y;
  }

  sizeBackingStore();
  win.addEventListener('resize', sizeBackingStore);
  doc.addEventListener('visibilitychange', onVisibility);
  pointerTarget.addEventListener('pointermove', onPointerMove);
  pointerTarget.addEventListener('pointerleave', onPointerLeave);
  requestFrame();

  return {
    pointer,
    destroy() {
      cancelFrame();
      win.removeEventListener('resize', sizeBackingStore);
      doc.removeEventListener('visibilitychange', onVisibility);
      pointerTarget.removeEventListener('pointermove', onPointerMove);
      pointerTarget.removeEventListener('pointerleave', onPointerLeave);
    },
  };
}
