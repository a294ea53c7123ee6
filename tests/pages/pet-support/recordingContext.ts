// A canvas 2D context that records what is drawn: every fill and stroke with the
// drawing state and the path it used, so tests can read the numbers back.

export type PathOp = { op: string; args: number[] };

export interface GradientRecord {
  kind: 'linear' | 'radial';
  args: number[];
  stops: Array<[number, string]>;
}

export interface DrawState {
  fillStyle: string | GradientRecord;
  strokeStyle: string | GradientRecord;
  lineWidth: number;
  lineCap: string;
  shadowColor: string;
  shadowBlur: number;
}

export interface DrawRecord {
  op: 'fill' | 'stroke';
  state: DrawState;
  path: PathOp[];
  /** The transform calls in force, outermost first. */
  transform: PathOp[];
}

const defaults: DrawState = {
  fillStyle: '#000000',
  strokeStyle: '#000000',
  lineWidth: 1,
  lineCap: 'butt',
  shadowColor: 'rgba(0, 0, 0, 0)',
  shadowBlur: 0,
};

export class RecordingContext {
  draws: DrawRecord[] = [];
  calls: PathOp[] = [];
  path: PathOp[] = [];
  private current: DrawState = { ...defaults };
  private transform: PathOp[] = [];
  private stack: Array<{ state: DrawState; transform: PathOp[] }> = [];

  get depth(): number {
    return this.stack.length;
  }
  get drawState(): DrawState {
    return { ...this.current };
  }

  private record(op: string, args: number[]): void {
    this.calls.push({ op, args });
  }

  save(): void {
    this.record('save', []);
    this.stack.push({ state: { ...this.current }, transform: [...this.transform] });
  }
  restore(): void {
    this.record('restore', []);
    const top = this.stack.pop();
    if (top) {
      this.current = top.state;
      this.transform = top.transform;
    }
  }
  setTransform(...args: number[]): void {
    this.record('setTransform', args);
    this.transform = [{ op: 'setTransform', args }];
  }
  translate(...args: number[]): void {
    this.record('translate', args);
    this.transform.push({ op: 'translate', args });
  }
  rotate(...args: number[]): void {
    this.record('rotate', args);
    this.transform.push({ op: 'rotate', args });
  }
  clearRect(...args: number[]): void {
    this.record('clearRect', args);
  }
  beginPath(): void {
    this.record('beginPath', []);
    this.path = [];
  }
  private pathOp(op: string, args: unknown[]): void {
    const numbers = args.map((a) => (typeof a === 'boolean' ? Number(a) : (a as number)));
    this.record(op, numbers);
    this.path.push({ op, args: numbers });
  }
  closePath(): void {
    this.pathOp('closePath', []);
  }
  moveTo(...args: number[]): void {
    this.pathOp('moveTo', args);
  }
  bezierCurveTo(...args: number[]): void {
    this.pathOp('bezierCurveTo', args);
  }
  quadraticCurveTo(...args: number[]): void {
    this.pathOp('quadraticCurveTo', args);
  }
  arc(...args: unknown[]): void {
    this.pathOp('arc', args);
  }
  ellipse(...args: unknown[]): void {
    this.pathOp('ellipse', args);
  }
  private draw(op: 'fill' | 'stroke'): void {
    this.record(op, []);
    this.draws.push({ op, state: { ...this.current }, path: [...this.path], transform: [...this.transform] });
  }
  fill(): void {
    this.draw('fill');
  }
  stroke(): void {
    this.draw('stroke');
  }
  createLinearGradient(...args: number[]): GradientRecord & { addColorStop(o: number, c: string): void } {
    return this.gradient('linear', args);
  }
  createRadialGradient(...args: number[]): GradientRecord & { addColorStop(o: number, c: string): void } {
    return this.gradient('radial', args);
  }
  private gradient(kind: 'linear' | 'radial', args: number[]) {
    const record = { kind, args, stops: [] } as unknown as GradientRecord & {
      addColorStop(o: number, c: string): void;
    };
    // Not enumerable, so that two gradients with the same stops compare equal.
    Object.defineProperty(record, 'addColorStop', {
      value: (offset: number, color: string) => record.stops.push([offset, color]),
    });
    return record;
  }

  get fillStyle() {
    return this.current.fillStyle;
  }
  set fillStyle(v) {
    this.current.fillStyle = v;
  }
  get strokeStyle() {
    return this.current.strokeStyle;
  }
  set strokeStyle(v) {
    this.current.strokeStyle = v;
  }
  get lineWidth() {
    return this.current.lineWidth;
  }
  set lineWidth(v) {
    this.current.lineWidth = v;
  }
  get lineCap() {
    return this.current.lineCap;
  }
  set lineCap(v) {
    this.current.lineCap = v;
  }
  get shadowColor() {
    return this.current.shadowColor;
  }
  set shadowColor(v) {
    this.current.shadowColor = v;
  }
  get shadowBlur() {
    return this.current.shadowBlur;
  }
  set shadowBlur(v) {
    this.current.shadowBlur = v;
  }
}

/** The alpha of an rgba() text. */
export function alphaOf(color: string | GradientRecord): number {
  if (typeof color !== 'string') throw new Error('not a plain colour');
  const match = /^rgba\((\d+), (\d+), (\d+), ([^)]+)\)$/.exec(color);
  if (!match) throw new Error(`not in rgba() notation: ${color}`);
  return Number(match[4]);
}
