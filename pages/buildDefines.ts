// The build's constants for the pages: the version, the cloud service's origin,
// the local pet service's port, the pet window's size and the name of the
// event by which the native side tells the pet page where it put the window. CMake's configure
// step writes them into its build folder's build_settings.json; the pages'
// build is told which file in MIVO_BUILD_SETTINGS, and anything else (the unit
// tests) reads the release build's. They reach the code as the defines
// declared in src/app.d.ts.

import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export interface BuildSettings {
  version: string;
  cloudOrigin: string;
  localServicePort: number;
  // What only the tests read: the single-instance port, the panel's size, and
  // the folder under the user's data and cache directories that holds the
  // app's files (the test build's differs from the release build's).
  singleInstancePort: number;
  panelWindowWidth: number;
  panelWindowHeight: number;
  dataFolder: string;
  petWindowWidth: number;
  petWindowHeight: number;
  petPlacedEvent: string;
}

const releaseSettings = fileURLToPath(new URL('../build/build_settings.json', import.meta.url));

export function readBuildSettings(file = process.env.MIVO_BUILD_SETTINGS ?? releaseSettings): BuildSettings {
  if (!existsSync(file)) {
    throw new Error(`${file} is missing: configure a build first (make build)`);
  }
  return JSON.parse(readFileSync(file, 'utf8')) as BuildSettings;
}

/** The bundler's `define` table for the settings (each value as JSON source text). */
export function buildDefines(settings: BuildSettings = readBuildSettings()): Record<string, string> {
  return {
    __MIVO_VERSION__: JSON.stringify(settings.version),
    __MIVO_CLOUD_ORIGIN__: JSON.stringify(settings.cloudOrigin),
    __MIVO_LOCAL_SERVICE_PORT__: JSON.stringify(settings.localServicePort),
    __MIVO_PET_WINDOW_WIDTH__: JSON.stringify(settings.petWindowWidth),
    __MIVO_PET_WINDOW_HEIGHT__: JSON.stringify(settings.petWindowHeight),
    __MIVO_PET_PLACED_EVENT__: JSON.stringify(settings.petPlacedEvent),
  };
}
