// A desktop of several monitors. Xvfb shows one monitor only, so this one runs
// Debian's Xorg with its dummy video driver, whose RandR outputs (DUMMY0,
// DUMMY1, ...) take modes and places as the outputs of a real graphics card
// do: GDK, the window manager and the app see the monitors a user with two
// screens has.

import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import type { Desktop } from './desktop';
import { launch, type Env, type Proc } from './proc';

/** One monitor: its size and its top-left corner on the screen, in physical pixels. */
export interface Monitor {
  width: number;
  height: number;
  x: number;
  y: number;
}

/** The screen that holds every monitor, from the origin to the farthest right and bottom edges. */
export function screenOf(monitors: Monitor[]): { width: number; height: number } {
  return {
    width: Math.max(...monitors.map((m) => m.x + m.width)),
    height: Math.max(...monitors.map((m) => m.y + m.height)),
  };
}

/**
 * Starts Xorg with the dummy driver on a free display, which it writes to fd
 * 3 as Xvfb does. Its configuration and log stay in `dir`; it takes no input
 * device of the machine (the tests' input comes through XTEST), listens on no
 * network port and stays on the console's current virtual terminal
 * (`-sharevts`): a server that took a terminal of its own would switch the
 * machine's console to it, and away from any other such server.
 */
export function launchDummyXorg(dir: string, env: Env, monitors: Monitor[]): Proc {
  const { width, height } = screenOf(monitors);
  const config = join(dir, 'xorg.conf');
  // A configuration folder of its own stands in for the machine's, whose
  // files the server would read besides the one named (a graphics card's
  // settings); the server passes over a folder without a file, so this one
  // holds one that says nothing.
  const configDir = join(dir, 'xorg.conf.d');
  mkdirSync(configDir);
  writeFileSync(join(configDir, '00-nothing-more.conf'), '# Everything is in xorg.conf.\n');
  // 32 bits a pixel for the whole screen, with room to spare for the driver's own use.
  const videoRamKb = Math.ceil((width * height * 4 * 2) / 1024);
  writeFileSync(
    config,
    `Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "AutoAddGPU" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam ${videoRamKb}
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual ${width} ${height}
  EndSubSection
EndSection
`,
  );
  return launch(
    'Xorg',
    'Xorg',
    [
      '-displayfd', '3', '-config', config, '-configdir', configDir, '-logfile', join(dir, 'xorg.log'),
      '-noreset', '-nolisten', 'tcp', '-sharevts', '-novtswitch',
    ],
    { env, extraPipes: 1 },
  );
}

/**
 * Gives the dummy outputs the monitors' sizes and places, in order: DUMMY0
 * the first monitor, DUMMY1 the second, and so on. Each size is a mode of its
 * own, made with plain 60 Hz timings, which the driver takes for any size.
 */
export async function arrangeMonitors(desktop: Desktop, monitors: Monitor[]): Promise<void> {
  const made = new Set<string>();
  for (const [i, m] of monitors.entries()) {
    const mode = `mivo-${m.width}x${m.height}`;
    if (!made.has(mode)) {
      const htotal = m.width + 160;
      const vtotal = m.height + 30;
      const clockMhz = ((htotal * vtotal * 60) / 1e6).toFixed(2);
      await desktop.check('xrandr', [
        '--newmode', mode, clockMhz,
        String(m.width), String(m.width + 48), String(m.width + 80), String(htotal),
        String(m.height), String(m.height + 3), String(m.height + 8), String(vtotal),
      ]);
      made.add(mode);
    }
    const output = `DUMMY${i}`;
    await desktop.check('xrandr', ['--addmode', output, mode]);
    await desktop.check('xrandr', ['--output', output, '--mode', mode, '--pos', `${m.x}x${m.y}`]);
  }
  const listed = await desktop.check('xrandr', ['--listmonitors']);
  for (const [i, m] of monitors.entries()) {
    // " 1: +DUMMY1 1280/339x800/212+1920+280  DUMMY1": sizes in pixels and millimetres, then the place.
    const shown = new RegExp(`\\s${m.width}/\\d+x${m.height}/\\d+\\+${m.x}\\+${m.y}\\s+DUMMY${i}$`, 'm');
    if (!shown.test(listed)) {
      throw new Error(`DUMMY${i} is not ${m.width}x${m.height}+${m.x}+${m.y}: ${listed.trim()}`);
    }
  }
}
