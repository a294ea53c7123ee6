// Opens a URL with the desktop's default application (the system browser for
// web pages). The shell admits only URLs that begin with "http://",
// "https://", "mailto:" or "tel:"; any other rejects with
// "Not allowed to open url URL".
import { invoke } from '$lib/ipc/invoke';

export async function openUrl(url: string | URL): Promise<void> {
  await invoke('opener:open_url', { url: typeof url === 'string' ? url : url.href });
}
