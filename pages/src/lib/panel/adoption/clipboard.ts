// Writes a text to the system clipboard through the web engine. The app's own scheme is a secure context, and
// the click that asks for the copy is the user gesture the engine wants. A refusal is not shown.

export async function copyText(text: string): Promise<void> {
  try {
    await globalThis.navigator?.clipboard?.writeText(text);
  } catch {
    // Nothing to tell the user: the command line stays on screen to be selected by hand.
  }
}
