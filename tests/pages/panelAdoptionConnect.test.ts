import { describe, expect, it } from 'vitest';
import { McpError } from '@modelcontextprotocol/sdk/types.js';
import { malformed } from '../fixture';
import { localMcpUrl } from '$lib/panel/localProbes';
import { preferredRunner, serverCommandLine } from '$lib/panel/adoption/commandLine';
import { adoptionBinding, connectLocalService, type ConnectServices, type ConnectState } from '$lib/panel/adoption/connectLocal';
import { errorWholeText } from '$lib/panel/adoption/errorText';
import type { Binding, PetState } from '$lib/service/records';
import { useServiceFixture } from './serviceHarness';
import { readBuildSettings } from '../../pages/buildDefines';

const port = readBuildSettings().localServicePort;

const binding: Binding = {
  token: 'tok-abc.123',
  active_pet_id: 'pet-jelly',
  active_pet: { id: 'pet-jelly', name: '水母', appearance: { emoji: '🪼' } },
};

describe('the local service command line', () => {
  const base = 'npx @mivo/server start --pet-id pet-jelly --token tok-abc.123';
  it.each([
    [['claude', 'codex', 'ollama'], 'claude', `${base} --port ${port}`],
    [['codex', 'ollama'], 'codex', `${base} --port ${port}`],
    [['codex'], 'codex', `${base} --port ${port}`],
    [['ollama'], 'ollama', `${base} --llm ollama --port ${port}`],
    [['ollama', 'claude'], 'claude', `${base} --port ${port}`],
    [['llamafile', 'ollama'], 'llamafile', `${base} --port ${port}`],
    [[], undefined, `${base} --port ${port}`],
  ])('with the runners %j prefers %s', (runners, preferred, line) => {
    expect(preferredRunner(runners)).toBe(preferred);
    expect(serverCommandLine(binding, runners)).toBe(line);
  });

  it('writes a number id in decimal and inserts id and token as they are', () => {
    expect(serverCommandLine({ ...binding, active_pet_id: 7, token: 'a b' }, ['ollama'])).toBe(
      `npx @mivo/server start --pet-id 7 --token a b --llm ollama --port ${port}`,
    );
  });
});

describe('the whole text of an error', () => {
  it.each([
    ['a protocol error', new McpError(-32000, 'Connection closed'), 'McpError: MCP error -32000: Connection closed'],
    ['a plain error', new Error('missing tool result content'), 'Error: missing tool result content'],
    ['a JSON error', new SyntaxError('Unexpected end of JSON input'), 'SyntaxError: Unexpected end of JSON input'],
    ['a bare text', 'url not allowed on the configured scope: http://x/', 'url not allowed on the configured scope: http://x/'],
    ['a storage refusal', new DOMException('The quota has been exceeded.', 'QuotaExceededError'), 'QuotaExceededError: The quota has been exceeded.'],
    ['an error of an unknown kind', Object.assign(new Error('bad'), { name: '$Internal' }), 'bad'],
  ])('of %s', (_what, error, text) => {
    expect(errorWholeText(error)).toBe(text);
  });
});

describe('connecting to a service whose answer is not of the protocol’s form', () => {
  // The client starts on the cloud endpoint, as the panel's does.
  const { fixture, service } = useServiceFixture({ endpoint: 'https://mivo.im/mcp' });

  it('shows the answer check’s message alone, without the schema library’s class name', async () => {
    fixture.scriptNext('pet_subscribe', malformed.badToolResult);
    const state: ConnectState = { connecting: false, connectError: '' };
    const endpoints: string[] = [];
    await connectLocalService(
      state,
      binding,
      {
        cloudMcpUrl: 'https://mivo.im/mcp',
        checkLocalServer: async () => true,
        // The local service of this test listens on a free port, not the fixed one.
        setEndpoint: (url) => {
          endpoints.push(url);
          return service.setEndpoint(url === localMcpUrl ? fixture.url : url);
        },
        subscribePet: service.subscribePet,
        readPetState: service.readPetState,
        saveBinding: async () => {
          throw new Error('not to be reached');
        },
      },
      () => {
        throw new Error('not to be reached');
      },
    );
    expect(state.connectError.startsWith('连接成功但初始化失败：[')).toBe(true);
    expect(state.connectError).toContain('invalid_type');
    expect(state.connectError).not.toMatch(/Zod/);
    expect(endpoints).toEqual([localMcpUrl, 'https://mivo.im/mcp']);
  });
});

function fakeConnect(overrides: Partial<ConnectServices> = {}) {
  const calls: unknown[][] = [];
  let release!: () => void;
  const gate = new Promise<void>((resolve) => (release = resolve));
  const services: ConnectServices = {
    cloudMcpUrl: 'https://mivo.im/mcp',
    async checkLocalServer(port) {
      calls.push(['check', port]);
      await gate;
      return true;
    },
    async setEndpoint(url) {
      calls.push(['endpoint', url]);
    },
    async subscribePet(token, petId) {
      calls.push(['subscribe', token, petId]);
    },
    async readPetState() {
      calls.push(['read']);
      return { id: 'pet-jelly', name: '水母' };
    },
    async saveBinding(saved) {
      calls.push(['save', saved]);
    },
    ...overrides,
  };
  const adopted: [Binding, PetState | null][] = [];
  const state: ConnectState = { connecting: false, connectError: 'old error' };
  const run = () => connectLocalService(state, binding, services, (b, s) => adopted.push([b, s]));
  return { calls, state, adopted, run, release };
}

describe('connecting the local service', () => {
  it('switches the endpoint, subscribes, saves the binding in adoption mode and hands it over', async () => {
    const c = fakeConnect();
    const done = c.run();
    expect(c.state).toEqual({ connecting: true, connectError: '' });
    c.release();
    await done;
    const saved = { ...binding, mode: 'adopter', local_url: `http://127.0.0.1:${port}/mcp` };
    expect(Object.keys(saved)).toEqual(['token', 'active_pet_id', 'active_pet', 'mode', 'local_url']);
    expect(c.calls).toEqual([
      ['check', port],
      ['endpoint', `http://127.0.0.1:${port}/mcp`],
      ['subscribe', 'tok-abc.123', 'pet-jelly'],
      ['read'],
      ['save', saved],
    ]);
    expect(c.adopted).toEqual([[saved, { id: 'pet-jelly', name: '水母' }]]);
    expect(c.state).toEqual({ connecting: false, connectError: '' });
  });

  it('keeps a binding already in adoption mode in its member order', () => {
    const again = adoptionBinding({ ...binding, mode: 'adopter', local_url: 'http://old/mcp', extra: 1 });
    expect(Object.keys(again)).toEqual(['token', 'active_pet_id', 'active_pet', 'mode', 'local_url', 'extra']);
    expect(again.local_url).toBe(`http://127.0.0.1:${port}/mcp`);
  });

  it.each([
    ['answers false', async () => false],
    ['fails', async () => Promise.reject('probe failed')],
  ])('when the port check %s, says so and leaves the endpoint', async (_what, check) => {
    const c = fakeConnect({ checkLocalServer: check });
    await c.run();
    expect(c.calls).toEqual([]);
    expect(c.adopted).toEqual([]);
    expect(c.state).toEqual({ connecting: false, connectError: `无法连接到 127.0.0.1:${port}，请先在终端运行上方命令` });
  });

  it('goes back to the cloud endpoint with the whole error text when the exchange fails', async () => {
    const c = fakeConnect({
      checkLocalServer: async () => true,
      subscribePet: async () => {
        throw new McpError(-32602, 'unknown token');
      },
    });
    await c.run();
    expect(c.calls).toEqual([
      ['endpoint', `http://127.0.0.1:${port}/mcp`],
      ['endpoint', 'https://mivo.im/mcp'],
    ]);
    expect(c.adopted).toEqual([]);
    expect(c.state).toEqual({
      connecting: false,
      connectError: '连接成功但初始化失败：McpError: MCP error -32602: unknown token',
    });
  });

  it('fails on a binding that cannot be saved, and still switches with a state that cannot be read', async () => {
    const refused = fakeConnect({
      checkLocalServer: async () => true,
      saveBinding: async () => {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      },
    });
    await refused.run();
    expect(refused.state.connectError).toBe('连接成功但初始化失败：QuotaExceededError: The quota has been exceeded.');
    expect(refused.calls.at(-1)).toEqual(['endpoint', 'https://mivo.im/mcp']);

    const unread = fakeConnect({ checkLocalServer: async () => true, readPetState: async () => null });
    await unread.run();
    expect(unread.adopted).toHaveLength(1);
    expect(unread.adopted[0][1]).toBeNull();
  });

  it('makes one attempt at a time', async () => {
    const c = fakeConnect();
    const first = c.run();
    await c.run();
    c.release();
    await first;
    expect(c.calls.filter(([what]) => what === 'check')).toHaveLength(1);
    expect(c.adopted).toHaveLength(1);
  });
});
