// The pages' client of the pet service: the Model Context Protocol over the Streamable HTTP transport, with
// every request sent through the shell's HTTP fetch. Each page has its own copy of this module: its own endpoint,
// client, protocol session and state listener.

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { ResourceUpdatedNotificationSchema } from '@modelcontextprotocol/sdk/types.js';
import { parseAnswerJson } from './answerDepth';
import { loadBinding } from './bindingStore';
import { coalescedRun } from './coalescedRun';
import { cloudMcpUrl } from './endpoint';
import { nativeFetch } from './nativeFetch';
import { worthReconnecting } from './reconnectRule';
import type { AuthGoogleStartResult, AuthQrCreateResult, LoginPollResult, PetId, PetState } from './records';
import { chatReplyTexts, toolJson } from './toolResults';

export { cloudMcpUrl };

export const petStateUri = 'pet://current/state';

const clientIdentity = { name: 'mivo-desktop', version: __MIVO_VERSION__ };

type PetStateCallback = (state: PetState) => void;
type ToolResult = Awaited<ReturnType<Client['callTool']>>;

let serviceEndpoint = cloudMcpUrl;
// Counts endpoint switches, so that a client whose connect began before a switch is not cached after it.
let endpointGeneration = 0;
// The endpoint switch under way, if any; operations repeated by the reconnect rule wait for it.
let endpointSwitch: Promise<void> | null = null;
let cachedClient: Client | null = null;
let petStateCallback: PetStateCallback | null = null;

/** The least time from the start of one read that follows notices to the start of the next. */
export const noticeReadSpacingMs = 250;

/**
 * Follows the state notices of every client of this page: one read at a time, and one more after it when notices
 * came while it ran, however many. Each notice only says that the state changed, so the read that follows the
 * last of them gives what all of them announced; a read per notice would let a chatty service start hundreds of
 * reads a second. The state goes to the listener registered when the read ends.
 */
const followStateNotice = coalescedRun(async () => {
  if (!petStateCallback) return;
  const state = await readPetState();
  if (state !== null) petStateCallback?.(state);
}, noticeReadSpacingMs);

/** Makes and connects a client for the current endpoint; a failed connect closes it and passes the error on. */
export async function createClient(): Promise<Client> {
  const transport = new StreamableHTTPClientTransport(new URL(serviceEndpoint), { fetch: nativeFetch });
  const client = new Client(clientIdentity);
  // The handler does no work of its own per notice: it only asks for a read, which is coalesced.
  client.setNotificationHandler(ResourceUpdatedNotificationSchema, (notification) => {
    if (notification.params.uri !== petStateUri || !petStateCallback) return;
    followStateNotice();
  });
  try {
    await client.connect(transport);
  } catch (error) {
    await client.close().catch(() => undefined);
    throw error;
  }
  return client;
}

/**
 * The cached client, or a newly connected one. Creation is not shared: callers that find no client at the same
 * time each connect their own, and the last to finish stays cached. A client that finished connecting after an
 * endpoint switch serves its caller but is not cached, so later operations reach the new endpoint.
 */
export async function getClient(): Promise<Client> {
  return (await takeClient()).client;
}

async function takeClient(): Promise<{ client: Client; fresh: boolean }> {
  if (cachedClient) return { client: cachedClient, fresh: false };
  const generation = endpointGeneration;
  const client = await createClient();
  if (generation === endpointGeneration) cachedClient = client;
  return { client, fresh: true };
}

/**
 * Subscribes a newly opened session to the bound pet. The service keeps what a session follows with the session,
 * so a session opened in place of one it lost (after a restart, say) follows nothing: without this its state
 * reads would fail, and each failure would open one more session that follows nothing either. A failed subscribe
 * is left to the operation that follows, which fails or not on its own.
 */
async function followBoundPet(client: Client): Promise<void> {
  const binding = await loadBinding();
  if (!binding) return;
  await client
    .callTool({ name: 'pet_subscribe', arguments: { token: binding.token, pet_id: binding.active_pet_id } })
    .catch(() => undefined);
}

/** Whether an operation is itself the subscribe, which needs no other before it. */
type Follows = 'followsBoundPet' | 'subscribes';

/**
 * Runs an operation on a client. A failure that speaks of the session (or of a closed connection), or a 404 to a
 * request that named the client's session, runs it once more on a new client; the old client is forgotten but not
 * closed, so its requests in flight end on it. A failed connect is not retried. A new session opened while a pet
 * is bound is subscribed to that pet before the operation runs on it, unless the operation is that subscribe.
 */
export async function withClient<T>(
  operation: (client: Client) => Promise<T>,
  follows: Follows = 'followsBoundPet',
): Promise<T> {
  // A failed connect is not retried: only a failure of the operation is.
  let connected = false;
  // The transport puts the session id it was given at connect on every later request, so the operation's requests
  // name a session exactly when the client has one.
  let carriedSession = false;
  const run = async (): Promise<T> => {
    const { client, fresh } = await takeClient();
    connected = true;
    carriedSession = client.transport?.sessionId !== undefined;
    if (fresh && follows === 'followsBoundPet') await followBoundPet(client);
    return operation(client);
  };
  try {
    return await run();
  } catch (error) {
    if (!connected || !worthReconnecting(error, carriedSession)) throw error;
    cachedClient = null;
    // An operation cut off by an endpoint switch is repeated at the endpoint being switched to.
    if (endpointSwitch) await endpointSwitch;
    return run();
  }
}

/** Closes the cached client, if any, and forgets it once the close has finished. Nothing is sent. */
export async function closeClient(): Promise<void> {
  const client = cachedClient;
  if (!client) return;
  await client.close();
  if (cachedClient === client) cachedClient = null;
}

/**
 * Points later operations at another service. Requests pending on the closed client fail with "Connection
 * closed" and are run once more on a new client. The URL is not checked; one that cannot be parsed fails the
 * next connect.
 */
export async function setEndpoint(url: string): Promise<void> {
  const done = (async () => {
    await closeClient();
    endpointGeneration += 1;
    serviceEndpoint = url;
  })();
  endpointSwitch = done;
  try {
    await done;
  } finally {
    if (endpointSwitch === done) endpointSwitch = null;
  }
}

function callTool(name: string, args: Record<string, unknown>): Promise<ToolResult> {
  return withClient((client) => client.callTool({ name, arguments: args }));
}

function callToolJson<T>(name: string, args: Record<string, unknown>): Promise<T> {
  // The decoding is part of the operation, so a decoding failure that speaks of the session reconnects too.
  return withClient(async (client) => toolJson(await client.callTool({ name, arguments: args })) as T);
}

export function authQrCreate(): Promise<AuthQrCreateResult> {
  return callToolJson('auth_qr_create', {});
}

export function authQrPoll(sceneId: unknown): Promise<LoginPollResult> {
  return callToolJson('auth_qr_poll', { scene_id: sceneId });
}

export function authGoogleStart(sessionId: string): Promise<AuthGoogleStartResult> {
  return callToolJson('auth_google_start', { session_id: sessionId });
}

export function authGooglePoll(sessionId: string): Promise<LoginPollResult> {
  return callToolJson('auth_google_poll', { session_id: sessionId });
}

export async function selectPet(token: string, petId: PetId, deviceId: string): Promise<void> {
  await callTool('pet_select', { token, pet_id: petId, device_id: deviceId });
}

export async function adoptPet(token: string, petId: PetId, deviceId: string): Promise<void> {
  await callTool('pet_adopt', { token, pet_id: petId, device_id: deviceId });
}

export async function subscribePet(token: string, petId: PetId): Promise<void> {
  await withClient((client) => client.callTool({ name: 'pet_subscribe', arguments: { token, pet_id: petId } }), 'subscribes');
}

/** The pet's reply to one chat line, text by text; the whole answer arrives before the first text. */
export async function* chatWithPet(
  token: string,
  petId: PetId,
  chatSessionId: string,
  message: string,
): AsyncGenerator<string, void, undefined> {
  const result = await callTool('pet_chat', { token, pet_id: petId, session_id: chatSessionId, message });
  yield* chatReplyTexts(result);
}

export async function interactWithPet(token: string, petId: PetId, type: string): Promise<void> {
  await callTool('pet_interact', { token, pet_id: petId, type });
}

/** The current pet state, or null when it cannot be had for any reason. Never fails. */
export async function readPetState(): Promise<PetState | null> {
  try {
    const state = await withClient(async (client) => {
      const { contents } = await client.readResource({ uri: petStateUri });
      const first = contents[0];
      if (!first || !('text' in first) || typeof first.text !== 'string') throw new Error('pet state has no text');
      return parseAnswerJson(first.text) as PetState | null;
    });
    return state ?? null;
  } catch {
    return null;
  }
}

/** Registers the one listener of pushed state updates, replacing any earlier one. */
export function onPetStateChanged(callback: PetStateCallback): void {
  petStateCallback = callback;
}
