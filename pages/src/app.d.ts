// Build-time constants injected by vite.config.ts (see buildDefines.ts).
declare global {
  const __MIVO_VERSION__: string;
  const __MIVO_CLOUD_ORIGIN__: string;
  const __MIVO_LOCAL_SERVICE_PORT__: number;
  // The pet window's size in logical pixels.
  const __MIVO_PET_WINDOW_WIDTH__: number;
  const __MIVO_PET_WINDOW_HEIGHT__: number;
  // The application event that tells the pet page where the native side put its window.
  const __MIVO_PET_PLACED_EVENT__: string;
}

export {};
