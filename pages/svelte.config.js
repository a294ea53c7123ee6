import adapter from '@sveltejs/adapter-static';

// The build output is compiled into the executable; CMake tells us where to put it.
const out = process.env.MIVO_WEB_OUT ?? 'build';

/** @type {import('@sveltejs/kit').Config} */
const config = {
  kit: {
    adapter: adapter({ pages: out, assets: out, fallback: 'index.html', strict: true }),
    // Relative asset paths let the panel and embed shells work under any prefix.
    paths: { relative: true },
    // Separate generated folders let several builds run side by side.
    outDir: process.env.MIVO_KIT_OUT ?? '.svelte-kit',
    prerender: { handleHttpError: 'fail', entries: ['/panel', '/embed/mivo/'] },
  },
};

export default config;
