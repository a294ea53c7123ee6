// The window-message protocol between an embedding host and the embed page.
import {
  copyManifest,
  copyRuntimeState,
  defaultRuntimeState,
  mergeRuntimeState,
  type PetPackageManifest,
  type PetRuntimeState,
} from './petPackage';

export const embedChannel = 'mivo.pet-canvas/v1';


export interface EmbedMessage {
  channel: typeof embedChannel;
  type: string;
  manifest?: PetPackageManifest;
  state?: unknown;
  patch?: unknown;
}

/** A protocol message: an object on our channel with a text type. Text data is never parsed. */
export function isEmbedMessage(data: unknown): data is EmbedMessage {
  if (typeof data !== 'object' || data === null) return false;
  const message = data as Record<string, unknown>;
  return message.channel === embedChannel && typeof message.type === 'string';
}

export function readyMessage(state: Readonly<PetRuntimeState>): EmbedMessage {
  return { channel: embedChannel, type: 'pet:ready', manifest: copyManifest(), state: copyRuntimeState(state) };
}

export function stateMessage(type: 'pet:state' | 'pet:clicked', state: Readonly<PetRuntimeState>): EmbedMessage {
  return { channel: embedChannel, type, state: copyRuntimeState(state) };
}

export interface HostMessageOutcome {
  /** The look after the message. */
  state: Readonly<PetRuntimeState>;
  /** What to answer: the ready message, the state message, or nothing. */
  reply: 'pet:ready' | 'pet:state' | null;
  /** Whether to make the bubble sound. */
  playSound: boolean;
}

/** What one host message does to the current look; types we do not take are ignored. */
export function applyHostMessage(current: Readonly<PetRuntimeState>, message: EmbedMessage): HostMessageOutcome {
  switch (message.type) {
    case 'pet:identify':
      return { state: current, reply: 'pet:ready', playSound: false };
    case 'pet:set-state':
      return { state: mergeRuntimeState(defaultRuntimeState, message.state), reply: 'pet:state', playSound: false };
    case 'pet:patch-state':
      return { state: mergeRuntimeState(current, message.patch), reply: 'pet:state', playSound: false };
    case 'pet:play-sfx':
      return { state: current, reply: null, playSound: current.soundEnabled };
    case 'pet:reset':
      return { state: copyRuntimeState(defaultRuntimeState), reply: 'pet:state', playSound: false };
    default:
      return { state: current, reply: null, playSound: false };
  }
}

interface MessageTarget {
  postMessage(message: unknown, targetOrigin: string): void;
}

export interface HostWindow extends MessageTarget {
  readonly parent: MessageTarget | null;
}

/** To the parent window when framed, else to our own window; any origin may listen. */
export function postToHost(win: HostWindow, message: EmbedMessage): void {
  const target = win.parent && win.parent !== win ? win.parent : win;
  target.postMessage(message, '*');
}
