// A frame that throws loses only itself: the loop keeps asking for frames and draws again once it can.
import { expect, it } from 'vitest';
import { startPetCanvas, type PetCanvasProps } from '$lib/pet/petCanvasLoop';
import { fakeHost, framesDrawn } from './pet-support/fakeFrameHost';
import type { RecordingContext } from './pet-support/recordingContext';

it('a frame whose props cannot be read does not end the loop', () => {
  // As a view's derived look does when a value of the service has no text.
  const broken = (): PetCanvasProps => {
    throw new TypeError('No default value');
  };
  const host = fakeHost();
  const errors: unknown[] = [];
  host.env.reportError = (error) => errors.push(error);
  let failing = true;
  const handle = startPetCanvas(host.asCanvas, () => (failing ? broken() : host.props), host.env)!;
  const ctx = host.canvas.ctx as RecordingContext;

  for (let i = 1; i <= 6; i++) {
    expect(() => host.window.tick(i * 100)).not.toThrow();
    expect(host.window.pending.size).toBe(1);
  }
  // Reported once, not once a frame.
  expect(errors).toHaveLength(1);

  failing = false;
  const drawn = framesDrawn(ctx);
  host.window.tick(1000);
  host.window.tick(1100);
  expect(framesDrawn(ctx)).toBe(drawn + 2);
  handle.destroy();
});
