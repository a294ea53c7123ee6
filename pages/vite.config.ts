import { sveltekit } from '@sveltejs/kit/vite';
import { defineConfig } from 'vite';

export default defineConfig({
  plugins: [sveltekit()],
  // The cloud service origin is a build setting; CMake passes it through the environment.
  define: {
    __MIVO_CLOUD_ORIGIN__: JSON.stringify(process.env.MIVO_CLOUD_ORIGIN ?? 'https://mivo.im'),
  },
  logLevel: 'warn',
  build: { reportCompressedSize: false },
});
