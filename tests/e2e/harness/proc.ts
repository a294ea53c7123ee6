// Child processes of the end-to-end tests.
//
// Every long-lived process starts in a process group of its own and carries a
// tag in its environment, so a stop can take the whole group down (the app's
// web processes, the session bus's activated services) and a final check can
// find anything that escaped its group.

import { spawn, type ChildProcess } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';

export interface ExitInfo {
  code: number | null;
  signal: NodeJS.Signals | null;
}

export type Env = Record<string, string | undefined>;

export interface LaunchOptions {
  env: Env;
  cwd?: string;
  /** Extra file descriptors after stdin, stdout and stderr, read as pipes. */
  extraPipes?: number;
}

/** A started long-lived process: the leader of its own process group. */
export class Proc {
  readonly pid: number;
  readonly exited: Promise<ExitInfo>;
  private out = '';
  private err = '';
  private exit: ExitInfo | undefined;

  constructor(
    readonly name: string,
    readonly child: ChildProcess,
  ) {
    if (child.pid === undefined) throw new Error(`${name} could not be started`);
    this.pid = child.pid;
    child.stdout?.setEncoding('utf8').on('data', (s: string) => (this.out += s));
    child.stderr?.setEncoding('utf8').on('data', (s: string) => (this.err += s));
    this.exited = new Promise((resolve) => {
      child.on('exit', (code, signal) => {
        this.exit = { code, signal };
        running.delete(this);
        resolve(this.exit);
      });
    });
  }

  get stdout(): string {
    return this.out;
  }

  get stderr(): string {
    return this.err;
  }

  /** The exit status once the process has ended. */
  get exitInfo(): ExitInfo | undefined {
    return this.exit;
  }

  alive(): boolean {
    return this.exit === undefined;
  }

  /** Waits for the end of the process, failing after `timeoutMs`. */
  async waitExit(timeoutMs: number): Promise<ExitInfo> {
    let timer: NodeJS.Timeout | undefined;
    const timeout = new Promise<never>((_, reject) => {
      timer = setTimeout(
        () => reject(new Error(`${this.name} (pid ${this.pid}) did not exit within ${timeoutMs} ms`)),
        timeoutMs,
      );
    });
    try {
      return await Promise.race([this.exited, timeout]);
    } finally {
      clearTimeout(timer);
    }
  }

  /**
   * Ends the whole process group: SIGTERM, then SIGKILL after `graceMs`. The
   * group is signalled even when the leader has already gone, since its
   * children may still run.
   */
  async stop(graceMs = 3000): Promise<void> {
    signalGroup(this.pid, 'SIGTERM');
    if (this.alive()) {
      try {
        await this.waitExit(graceMs);
      } catch {
        // Falls through to SIGKILL.
      }
    }
    signalGroup(this.pid, 'SIGKILL');
    if (this.alive()) await this.waitExit(graceMs);
  }
}

const running = new Set<Proc>();

function signalGroup(pgid: number, signal: NodeJS.Signals): void {
  try {
    process.kill(-pgid, signal);
  } catch {
    // The group is already empty.
  }
}

// Whatever happens to the test worker, nothing it started outlives it.
process.on('exit', () => {
  for (const p of running) signalGroup(p.pid, 'SIGKILL');
});

/** Starts a long-lived process in its own process group. */
export function launch(name: string, cmd: string, args: string[], options: LaunchOptions): Proc {
  const stdio: ('ignore' | 'pipe')[] = ['ignore', 'pipe', 'pipe'];
  for (let i = 0; i < (options.extraPipes ?? 0); i++) stdio.push('pipe');
  const child = spawn(cmd, args, {
    env: cleanEnv(options.env),
    cwd: options.cwd,
    stdio,
    detached: true,
  });
  const proc = new Proc(name, child);
  running.add(proc);
  child.on('error', () => {
    // Reported through the exit status; a missing program exits at once.
  });
  return proc;
}

export interface RunResult {
  code: number | null;
  signal: NodeJS.Signals | null;
  stdout: string;
  stderr: string;
}

/** Runs a short command to its end, killing it after `timeoutMs`. */
export function run(
  cmd: string,
  args: string[],
  options: { env: Env; timeoutMs?: number },
): Promise<RunResult & { stdoutBytes: Buffer }> {
  const timeoutMs = options.timeoutMs ?? 10_000;
  return new Promise((resolve, reject) => {
    const child = spawn(cmd, args, { env: cleanEnv(options.env), stdio: ['ignore', 'pipe', 'pipe'] });
    const out: Buffer[] = [];
    let err = '';
    child.stdout.on('data', (b: Buffer) => out.push(b));
    child.stderr.setEncoding('utf8').on('data', (s: string) => (err += s));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`${cmd} ${args.join(' ')} did not finish within ${timeoutMs} ms`));
    }, timeoutMs);
    child.on('error', (e) => {
      clearTimeout(timer);
      reject(new Error(`${cmd} could not be started: ${e.message}`));
    });
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      const bytes = Buffer.concat(out);
      resolve({ code, signal, stdout: bytes.toString('utf8'), stdoutBytes: bytes, stderr: err });
    });
  });
}

/** Runs a command that must succeed and answers its standard output. */
export async function check(cmd: string, args: string[], env: Env, timeoutMs?: number): Promise<string> {
  const r = await run(cmd, args, { env, timeoutMs });
  if (r.code !== 0) {
    throw new Error(`${cmd} ${args.join(' ')} failed (status ${r.code ?? r.signal}): ${r.stderr.trim()}`);
  }
  return r.stdout;
}

function cleanEnv(env: Env): NodeJS.ProcessEnv {
  const out: NodeJS.ProcessEnv = {};
  for (const [k, v] of Object.entries(env)) if (v !== undefined) out[k] = v;
  return out;
}

export interface Leftover {
  pid: number;
  command: string;
}

/**
 * The live processes whose environment carries `TAG=value`: whatever a test
 * started and did not end. Zombies are not counted; they hold nothing.
 */
export function taggedProcesses(tag: string, value: string): Leftover[] {
  const wanted = `${tag}=${value}`;
  const found: Leftover[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const state = stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3);
      if (state === 'Z' || state === 'X') continue;
      const environ = readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
      if (!environ.includes(wanted)) continue;
      const command = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0').join(' ').trim();
      found.push({ pid: Number(entry), command });
    } catch {
      // The process ended while we looked, or is not ours to read.
    }
  }
  return found;
}
