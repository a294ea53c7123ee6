// Every page renders in the web view only; the "/" shell is the client-side fallback.
export const ssr = false;
