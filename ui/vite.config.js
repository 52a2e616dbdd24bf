import { defineConfig } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';

// One page, one main script, one style sheet: the program embeds ui/dist as it is.
export default defineConfig({
  plugins: [svelte()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    cssCodeSplit: false,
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
    include: ['src/**/*.test.js'],
    environment: 'node',
    reporters: ['default', './vitest-summary.js'],
  },
});
