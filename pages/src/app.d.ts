// Build-time constants injected by vite.config.ts.
declare global {
  const __MIVO_CLOUD_ORIGIN__: string;
}

export {};
