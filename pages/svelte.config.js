import adapter from '@sveltejs/adapter-static';

// The build output is compiled into the executable; CMake tells us where to put it.
const out = process.env.MIVO_WEB_OUT ?? 'build';
// Builds that run side by side each get their own generated folder. It must lie
// inside the project, so the prerendering step resolves its packages.
const kitName = process.env.MIVO_KIT_OUT?.split('/').filter(Boolean).pop()?.replace(/[^\w-]/g, '_');
const kitOut = kitName ? `.svelte-kit-${kitName}` : '.svelte-kit';

/** @type {import('@sveltejs/kit').Config} */
const config = {
  kit: {
    adapter: adapter({ pages: out, assets: out, fallback: 'index.html', strict: true }),
    // Relative asset paths let the panel and embed shells work under any prefix.
    paths: { relative: true },
    outDir: kitOut,
    prerender: { handleHttpError: 'fail', entries: ['/panel', '/embed/mivo/'] },
  },
};

export default config;
