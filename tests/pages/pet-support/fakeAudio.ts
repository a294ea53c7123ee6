// A Web Audio context that builds nothing audible but records every node, every
// connection and every scheduled parameter event.

export type ParamEvent = ['set' | 'ramp', number, number];

export class FakeParam {
  events: ParamEvent[] = [];
  constructor(public value: number) {}
  setValueAtTime(value: number, time: number): this {
    this.events.push(['set', value, time]);
    return this;
  }
  exponentialRampToValueAtTime(value: number, time: number): this {
    this.events.push(['ramp', value, time]);
    return this;
  }
}

export class FakeNode {
  connections: Array<FakeNode | FakeParam> = [];
  disconnected = false;
  constructor(public kind: string) {}
  connect<T extends FakeNode | FakeParam>(target: T): T {
    this.connections.push(target);
    return target;
  }
  disconnect(): void {
    this.disconnected = true;
  }
}

export class FakeScheduled extends FakeNode {
  startAt: number | null = null;
  stopAt: number | null = null;
  start(time: number): void {
    this.startAt = time;
  }
  stop(time: number): void {
    this.stopAt = time;
  }
}

export class FakeOscillator extends FakeScheduled {
  type = 'sine';
  frequency = new FakeParam(440);
  constructor() {
    super('oscillator');
  }
}

export class FakeBufferSource extends FakeScheduled {
  buffer: FakeBuffer | null = null;
  loop = false;
  constructor() {
    super('bufferSource');
  }
}

export class FakeGain extends FakeNode {
  gain = new FakeParam(1);
  constructor() {
    super('gain');
  }
}

export class FakeBiquad extends FakeNode {
  type = 'lowpass';
  frequency = new FakeParam(350);
  Q = new FakeParam(1);
  constructor() {
    super('biquad');
  }
}

export class FakeCompressor extends FakeNode {
  threshold = new FakeParam(-24);
  knee = new FakeParam(30);
  ratio = new FakeParam(12);
  attack = new FakeParam(0.003);
  release = new FakeParam(0.25);
  constructor() {
    super('compressor');
  }
}

export class FakeBuffer {
  private data: Float32Array;
  constructor(
    public numberOfChannels: number,
    public length: number,
    public sampleRate: number,
  ) {
    this.data = new Float32Array(length);
  }
  getChannelData(): Float32Array {
    return this.data;
  }
}

export class FakeAudioContext {
  static instances: FakeAudioContext[] = [];
  static nextSampleRate = 48000;
  static nextState: AudioContextState = 'running';
  static nextResumeOutcome: 'resolve' | 'reject' | 'pending' = 'resolve';

  sampleRate = FakeAudioContext.nextSampleRate;
  state: AudioContextState = FakeAudioContext.nextState;
  currentTime = 0;
  destination = new FakeNode('destination');
  nodes: FakeNode[] = [];
  buffers: FakeBuffer[] = [];
  resumeCalls = 0;
  /** What the next resume does: 'resolve', 'reject', or left pending for the test to settle. */
  resumeOutcome = FakeAudioContext.nextResumeOutcome;
  /** Settles every resume left pending. */
  settleResume: ((ok: boolean) => void) | null = null;

  constructor() {
    FakeAudioContext.instances.push(this);
  }

  private add<T extends FakeNode>(node: T): T {
    this.nodes.push(node);
    return node;
  }
  createOscillator() {
    return this.add(new FakeOscillator());
  }
  createBufferSource() {
    return this.add(new FakeBufferSource());
  }
  createGain() {
    return this.add(new FakeGain());
  }
  createBiquadFilter() {
    return this.add(new FakeBiquad());
  }
  createDynamicsCompressor() {
    return this.add(new FakeCompressor());
  }
  createBuffer(channels: number, length: number, sampleRate: number) {
    const buffer = new FakeBuffer(channels, length, sampleRate);
    this.buffers.push(buffer);
    return buffer;
  }
  resume(): Promise<void> {
    this.resumeCalls++;
    if (this.resumeOutcome === 'reject') return Promise.reject(new Error('not allowed'));
    if (this.resumeOutcome === 'resolve') {
      this.state = 'running';
      return Promise.resolve();
    }
    return new Promise((resolve, reject) => {
      const earlier = this.settleResume;
      this.settleResume = (ok) => {
        earlier?.(ok);
        if (ok) {
          this.state = 'running';
          resolve();
        } else reject(new Error('not allowed'));
      };
    });
  }

  of<T extends FakeNode>(kind: new () => T): T[] {
    return this.nodes.filter((n): n is T => n instanceof kind);
  }
}
