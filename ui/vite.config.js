import { brotliCompressSync } from 'node:zlib';

import { defineConfig } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';

// The main script is fetched before the first frame, from the program's own memory (the embedded
// file table keeps each file as a brotli stream): what counts is its compressed size.
const MAIN_SCRIPT_BROTLI_LIMIT = 150 * 1024;

// Fails the build when the main script outgrows its budget. Pages off the first road (study, the
// reader, IAM, community, the interview room, the element views) are already loaded on demand;
// about half of what stays is the three language tables, which the boot screen needs before any
// page and a language switch swaps at once, so they stay in the one main script.
function mainScriptBudget() {
  return {
    name: 'main-script-budget',
    apply: 'build',
    generateBundle(_options, bundle) {
      for (const chunk of Object.values(bundle)) {
        if (chunk.type !== 'chunk' || !chunk.isEntry) continue;
        const size = brotliCompressSync(chunk.code).length;
        if (size > MAIN_SCRIPT_BROTLI_LIMIT)
          this.error(`${chunk.fileName} is ${size} bytes as brotli, over its ${MAIN_SCRIPT_BROTLI_LIMIT}-byte budget`);
      }
    },
  };
}

// One page, one main script, one style sheet, and the chunks that late pages load on demand: the
// program embeds ui/dist as it is.
export default defineConfig({
  plugins: [svelte(), mainScriptBudget()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    cssCodeSplit: false,
    // The budget above is the limit that matters; the main script is near 600 kB before
    // compression, most of it the language tables.
    chunkSizeWarningLimit: 700,
    // The display font travels inside the style sheet; every image stays a file of its own.
    assetsInlineLimit: (file) => file.endsWith('.woff2'),
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        entryFileNames: 'assets/index-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        // The one style sheet takes the page's name, like the main script.
        assetFileNames: (info) =>
          (info.names ?? []).some((n) => n.endsWith('.css')) ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    reporters: ['default', './vitest-summary.js'],
    // The tests of state classes ("*.svelte.test.js") run over the page's build of Svelte.
    projects: [
      { extends: true, test: { name: 'unit', include: ['src/**/*.test.js'], exclude: ['src/**/*.svelte.test.js'], environment: 'node' } },
      { extends: true, test: { name: 'runes', include: ['src/**/*.svelte.test.js'], environment: './vitest-runes-environment.js' } },
    ],
  },
});
