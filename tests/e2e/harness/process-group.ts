// The processes left in a process group after its leader has gone.
//
// When the app ends, its web engine's helper processes outlive it for a
// moment, and web-storage changes of the last moment reach the disk only as
// they finish. A desktop lets them finish; `proc.stop()` would kill them with
// the group, so a test that restarts the app on the same home waits for them
// first.

import { readdirSync, readFileSync } from 'node:fs';
import { basename } from 'node:path';

import { waitFor } from './wait';

/** The ids of the live (not zombie) processes of process group `pgid`. */
export function liveGroupMembers(pgid: number): number[] {
  const members: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat: string;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue; // gone meanwhile
    }
    // "pid (comm) state ppid pgrp ...": the command may hold spaces and parentheses.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (fields[0] !== 'Z' && Number(fields[2]) === pgid) members.push(Number(entry));
  }
  return members;
}

/** The web engine's processes (web and network processes) in process group `pgid`: id and command name. */
export function engineProcesses(pgid: number): Map<number, string> {
  const found = new Map<number, string>();
  for (const pid of liveGroupMembers(pgid)) {
    try {
      const command = basename(readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0]);
      if (command.startsWith('WebKit')) found.set(pid, command);
    } catch {
      // ended meanwhile
    }
  }
  return found;
}

/** Waits until every process of group `pgid` has ended on its own. */
export async function waitForGroupEnd(pgid: number, timeoutMs = 10_000): Promise<void> {
  await waitFor(`the processes of group ${pgid} to end`, () => liveGroupMembers(pgid).length === 0, { timeoutMs });
}
