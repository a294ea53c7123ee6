// Work that many triggers ask for, done one run at a time: a trigger while a run is under way asks for one more
// run after it, however many triggers come meanwhile. A service may push hundreds of notices a second, each
// asking for the same thing (read the state again); one run in flight and one to follow it see every change the
// notices announce, at a cost that does not grow with their number.

/** Starts the work, or asks for one more run once the current one ends. Never fails and never waits. */
export type Trigger = () => void;

/**
 * Wraps `work` so that at most one run is in flight, and one more follows it when a trigger came during it. A
 * run that fails is forgotten like one that succeeds: the run asked for meanwhile, or the next trigger, still
 * starts. A run begins no sooner than `spacingMs` after the one before it began, so that a trigger that comes
 * with every answer, the work's own included, cannot keep the work running back to back.
 */
export function coalescedRun(work: () => Promise<void>, spacingMs = 0): Trigger {
  let running = false;
  let again = false;
  let lastStart = Number.NEGATIVE_INFINITY;

  async function loop(): Promise<void> {
    running = true;
    try {
      do {
        again = false;
        try {
          // Without a wait the run begins at once, within the trigger's own call.
          const wait = lastStart + spacingMs - Date.now();
          if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
          lastStart = Date.now();
          await work();
        } catch {
          // A failed run changes nothing for the runs after it.
        }
      } while (again);
    } finally {
      running = false;
    }
  }

  return () => {
    if (running) {
      again = true;
      return;
    }
    void loop();
  };
}
