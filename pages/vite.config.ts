import { sveltekit } from '@sveltejs/kit/vite';
import { defineConfig } from 'vite';

import { buildDefines } from './buildDefines.ts';

export default defineConfig({
  plugins: [sveltekit()],
  // The version, the cloud service origin, the local service port and the pet window's size are build settings of
  // CMake's.
  define: buildDefines(),
  logLevel: 'warn',
  build: { reportCompressedSize: false },
});
