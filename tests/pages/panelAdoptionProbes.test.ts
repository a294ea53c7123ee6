import { afterEach, describe, expect, it } from 'vitest';
import {
  checkLocalServer,
  detectLocalLlms,
  localMcpUrl,
  localServicePort,
  runnerLabel,
} from '$lib/panel/localProbes';
import { installFakeNative, removeFakeNative } from './shell-native';
import { readBuildSettings } from '../../pages/buildDefines';

const port = readBuildSettings().localServicePort;

afterEach(removeFakeNative);

describe('the local probes', () => {
  it('ask the native commands with the arguments they take and pass their answers on', async () => {
    const calls = installFakeNative(({ cmd, args }) => {
      if (cmd === 'detect_local_llm') return ['codex', 'ollama'];
      if (cmd === 'check_local_server') return args.port === port;
      throw `unknown command ${cmd}`;
    });
    expect(await detectLocalLlms()).toEqual(['codex', 'ollama']);
    expect(await checkLocalServer()).toBe(true);
    expect(await checkLocalServer(4000)).toBe(false);
    expect(calls).toEqual([
      { cmd: 'detect_local_llm', args: {} },
      { cmd: 'check_local_server', args: { port } },
      { cmd: 'check_local_server', args: { port: 4000 } },
    ]);
  });

  it('reject with the native text when a command fails', async () => {
    installFakeNative(() => {
      throw 'the probe failed';
    });
    await expect(detectLocalLlms()).rejects.toBe('the probe failed');
    await expect(checkLocalServer()).rejects.toBe('the probe failed');
  });

  it('name the local service at the port of the build', () => {
    expect(localServicePort).toBe(port);
    expect(localMcpUrl).toBe(`http://127.0.0.1:${port}/mcp`);
  });

  it.each([
    ['claude', 'Claude CLI (Anthropic)'],
    ['codex', 'Codex CLI (OpenAI)'],
    ['ollama', 'Ollama (本地模型)'],
    ['llamafile', 'llamafile'],
    ['toString', 'toString'],
  ])('labels the runner %s as %s', (id, label) => {
    expect(runnerLabel(id)).toBe(label);
  });
});
