// Each setting and each window label is written in one place, and every other place takes it from there.
//
// The version, the ports and the window sizes are set once, in CMakeLists.txt, and reach the pages through the
// bundler's defines. A page constant that holds its own copy of such a value keeps it when the value is changed
// there, while the native side follows: the panel would then check and name one port while the native HTTP
// scope admits another. So the pages' constants are compared with the settings this run was built with (`make
// unit` runs the page tests a second time with every setting changed, so a test that writes a value itself fails
// too), and the sources are searched for copies. The values the product fixes are checked once, natively, against
// the build's settings (tests/native/build_settings_test.cpp).

import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

import { readBuildSettings } from '../../pages/buildDefines';
import { notListeningText } from '$lib/panel/adoption/connectLocal';
import { serverCommandLine } from '$lib/panel/adoption/commandLine';
import { localMcpUrl, localServicePort } from '$lib/panel/localProbes';
import { cloudAdoptUrl } from '$lib/panel/picker/pickerRules';
import { petPlacedEvent, petWindowSize } from '$lib/petWindow/placement';
import { cloudMcpUrl } from '$lib/service/endpoint';
import type { Binding } from '$lib/service/records';

const settings = readBuildSettings();
const root = fileURLToPath(new URL('../..', import.meta.url));

describe('the build settings in the pages', () => {
  it('are the values of the build', () => {
    expect(cloudMcpUrl).toBe(`${settings.cloudOrigin}/mcp`);
    expect(cloudAdoptUrl).toBe(`${settings.cloudOrigin}/adopt`);
    expect(localServicePort).toBe(settings.localServicePort);
    expect(localMcpUrl).toBe(`http://127.0.0.1:${settings.localServicePort}/mcp`);
    expect(notListeningText).toContain(`127.0.0.1:${settings.localServicePort}`);
    const binding = { token: 't', active_pet_id: 1, mode: 'adopter' } as unknown as Binding;
    expect(serverCommandLine(binding, [])).toMatch(new RegExp(`--port ${settings.localServicePort}$`));
    expect(petWindowSize).toEqual({ width: settings.petWindowWidth, height: settings.petWindowHeight });
    expect(petPlacedEvent).toBe(settings.petPlacedEvent);
  });
});

/** Every file under `dir` (relative to the repository) whose name ends in one of `endings`. */
function sourceFiles(dir: string, endings: string[]): string[] {
  const found: string[] = [];
  const walk = (at: string) => {
    for (const entry of readdirSync(at, { withFileTypes: true })) {
      const path = join(at, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (endings.some((ending) => entry.name.endsWith(ending))) found.push(path);
    }
  };
  walk(join(root, dir));
  return found;
}

/** The lines of `files` that match `pattern` outside comments, each as "path:line: text". */
function linesMatching(files: string[], pattern: RegExp): string[] {
  return files.flatMap((file) =>
    readFileSync(file, 'utf8')
      .split('\n')
      .map((line, i) => ({ line: line.replace(/(^|\s)\/\/.*$/, ''), at: `${relative(root, file)}:${i + 1}` }))
      .filter(({ line }) => !/^\s*\/?\*/.test(line) && pattern.test(line))
      .map(({ at, line }) => `${at}: ${line.trim()}`),
  );
}

describe('the sources', () => {
  const pages = sourceFiles('pages/src', ['.ts', '.js', '.svelte', '.css', '.html']);
  const native = sourceFiles('src', ['.cpp', '.h']);
  const petWindow = pages.filter((file) => /petWindow\/|routes\/\+page\.svelte$/.test(relative(root, file)));
  const version = settings.version.split('.');
  const { petWindowWidth: width, petWindowHeight: height } = settings;
  // What a copy of each setting looks like, and where it is looked for. The port and the version are searched
  // for as they stand. A window size is a common number (a coordinate, an HTTP status, another box's size), so
  // it counts as a copy as a pair anywhere, and alone as a size in the pet window's own code.
  const copies: [string, RegExp, string[]][] = [
    ['the local pet service port', new RegExp(`\\b${settings.localServicePort}\\b`), [...pages, ...native]],
    [
      'the version',
      new RegExp(`['"]${settings.version.replaceAll('.', '\\.')}['"]|version.*\\b${version.join(',\\s*')}\\b`, 'i'),
      [...pages, ...native],
    ],
    [
      'the pet window size as a pair',
      new RegExp(`\\b${width}\\s*(,|x|×)\\s*${height}\\b|width\\W+${width}\\b.*height\\W+${height}\\b`, 'i'),
      [...pages, ...native],
    ],
    ['the pet-placed event name', new RegExp(`['"]${settings.petPlacedEvent}['"]`), [...pages, ...native]],
    ['the pet window width', new RegExp(`\\b${width}px\\b|\\bwidth\\s*[:=]\\s*${width}\\b`, 'i'), petWindow],
    ['the pet window height', new RegExp(`\\b${height}px\\b|\\bheight\\s*[:=]\\s*${height}\\b`, 'i'), petWindow],
  ];

  it.each(copies)('hold no copy of %s', (_what, pattern, files) => {
    expect(files.length).toBeGreaterThan(0);
    expect(linesMatching(files, pattern)).toEqual([]);
  });
});

describe('the native sources', () => {
  // The windows' labels are the configuration's (config/app_config.h); a window named by a text of its own
  // would be lost the day a label changes.
  const definition = 'src/config/app_config.h';
  const files = sourceFiles('src', ['.cpp', '.h']).filter((file) => relative(root, file) !== definition);

  it('name the windows only by the labels of the configuration', () => {
    const labels = readFileSync(join(root, definition), 'utf8').matchAll(/k\w+WindowLabel = "([^"]+)"/g);
    const names = [...labels].map((m) => m[1]);
    expect(names).toEqual(['pet', 'panel']);
    expect(linesMatching(files, new RegExp(`"(${names.join('|')})"`))).toEqual([]);
  });
});
