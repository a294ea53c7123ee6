// The end-to-end harness: a private X desktop, the real executable on it, and
// the means to look at it (X clients, screenshots) and to drive it (xdotool,
// WebDriver). See README.md.

export * from './app';
export * from './artifacts';
export * from './binding';
export * from './desktop';
export * from './fixture';
export * from './input';
export * from './listener';
export * from './monitors';
export * from './page-module';
export * from './proc';
export * from './process-group';
export * from './screen';
export * from './testCa';
export * from './wait';
export * from './webdriver';
export * from './x11';
