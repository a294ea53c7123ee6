// The command line that starts the local pet service for the bound pet, shown for the user to copy into a
// terminal. It holds the account token in full: the local service needs it to fetch the pet from the cloud.

import type { Binding } from '$lib/service/records';
import { localServicePort } from '../localProbes';

/** The runner the local service is started with: the Claude CLI, else the Codex CLI, else the first one found. */
export function preferredRunner(runners: readonly string[]): string | undefined {
  if (runners.includes('claude')) return 'claude';
  if (runners.includes('codex')) return 'codex';
  return runners[0];
}

/** Only Ollama is named on the command line; the local service picks either CLI by itself. */
export function serverCommandLine(binding: Binding, runners: readonly string[]): string {
  const words = ['npx @mivo/server start', '--pet-id', String(binding.active_pet_id), '--token', binding.token];
  if (preferredRunner(runners) === 'ollama') words.push('--llm ollama');
  words.push('--port', String(localServicePort));
  return words.join(' ');
}
