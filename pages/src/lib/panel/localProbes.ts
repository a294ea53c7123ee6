// What the panel asks the native side about this machine: which local model runners are installed, and whether
// the local pet service of adoption mode is listening. Both questions block the native event loop while they
// run (the runner probes start child processes one after another; the port check waits up to two seconds), so
// the panel asks only when it needs the answer.

import { invoke } from '$lib/ipc/invoke';

/** The port of the local pet service: the command line's `--port`, the port checked and part of two texts. */
export const localServicePort = __MIVO_LOCAL_SERVICE_PORT__;

/** The local pet service's protocol endpoint, also stored as the binding's `local_url` in adoption mode. */
export const localMcpUrl = `http://127.0.0.1:${localServicePort}/mcp`;

/** Display labels of the runner ids that the native side reports. */
export const runnerLabels: Readonly<Record<string, string>> = {
  claude: 'Claude CLI (Anthropic)',
  codex: 'Codex CLI (OpenAI)',
  ollama: 'Ollama (本地模型)',
};

/** The label of a runner id, or the id itself for one without a label. */
export function runnerLabel(id: string): string {
  return Object.hasOwn(runnerLabels, id) ? runnerLabels[id] : id;
}

/** The ids of the runners found (among `claude`, `codex`, `ollama`, in that order); rejects when the call fails. */
export function detectLocalLlms(): Promise<string[]> {
  return invoke<string[]>('detect_local_llm');
}

/** Whether a TCP connection to 127.0.0.1 at the port could be opened; rejects when the call fails. */
export function checkLocalServer(port: number = localServicePort): Promise<boolean> {
  return invoke<boolean>('check_local_server', { port });
}
