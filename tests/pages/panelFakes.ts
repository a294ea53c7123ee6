// Fakes of what the panel's rules call: the binding store, the service client, the runner probe, the event and
// the device id, recording every call in order.
import type { PanelDeps } from '$lib/panel/panelMachine';
import type { Binding, PetState, PetSummary } from '$lib/service/records';

export type Call = [string, ...unknown[]];

export interface FakePanel {
  deps: PanelDeps;
  calls: Call[];
  stored: { binding: Binding | null };
  /** The state that the next reads answer. */
  serviceState: { current: PetState | null };
  push(state: PetState): void;
  failing: Set<string>;
  logs: [string, unknown][];
  runners: { answer: string[] | Error };
}

export const jelly: PetSummary = { id: 'pet-jelly', name: '米沃', appearance: { emoji: '🪼', pet_type: '水母' } };
export const octo: PetSummary = { id: 'pet-octo', name: '墨墨', appearance: { emoji: '🐙', pet_type: '章鱼' } };
export const bubble: PetSummary = { id: 7, name: '泡泡', appearance: { emoji: '🫧', pet_type: '泡泡鱼' } };

export function fakePanel(initial: Binding | null = null): FakePanel {
  const calls: Call[] = [];
  const stored = { binding: initial };
  const serviceState = { current: null as PetState | null };
  const failing = new Set<string>();
  const logs: [string, unknown][] = [];
  const runners: { answer: string[] | Error } = { answer: [] };
  let callback: ((state: PetState) => void) | null = null;

  const step = async (name: string, ...args: unknown[]) => {
    calls.push([name, ...args]);
    await Promise.resolve();
    if (failing.has(name)) throw new Error(`${name} failed`);
  };

  const deps: PanelDeps = {
    loadBinding: async () => {
      await step('loadBinding');
      return stored.binding ? structuredClone(stored.binding) : null;
    },
    saveBinding: async (binding) => {
      await step('saveBinding', structuredClone(binding));
      stored.binding = structuredClone(binding);
    },
    clearBinding: async () => {
      await step('clearBinding');
      stored.binding = null;
    },
    onPetStateChanged: (cb) => {
      calls.push(['onPetStateChanged']);
      callback = cb;
    },
    setEndpoint: (url) => step('setEndpoint', url),
    subscribePet: (token, petId) => step('subscribePet', token, petId),
    readPetState: async () => {
      await step('readPetState');
      return serviceState.current ? structuredClone(serviceState.current) : null;
    },
    selectPet: (token, petId, deviceId) => step('selectPet', token, petId, deviceId),
    adoptPet: (token, petId, deviceId) => step('adoptPet', token, petId, deviceId),
    cloudMcpUrl: 'https://cloud.test/mcp',
    detectLocalLlms: async () => {
      await step('detectLocalLlms');
      if (runners.answer instanceof Error) throw runners.answer;
      return runners.answer;
    },
    emitBindingUpdated: async () => {
      // The event must find the new binding already stored.
      await step('emitBindingUpdated', structuredClone(stored.binding));
    },
    getDeviceId: async () => {
      await step('getDeviceId');
      return 'device-1';
    },
    logError: (text, error) => logs.push([text, error]),
  };
  return {
    deps,
    calls,
    stored,
    serviceState,
    failing,
    logs,
    runners,
    push: (state) => callback?.(state),
  };
}

export function names(calls: Call[]): string[] {
  return calls.map((c) => c[0]);
}
