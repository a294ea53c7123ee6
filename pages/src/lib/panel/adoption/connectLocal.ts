// Switching the panel to the local pet service of adoption mode. The switch counts as done once the pet is
// subscribed on the local service; only then is the binding saved in adoption mode. Any failure after the
// endpoint moved puts the panel's client back on the cloud service.

import type { Binding, PetState } from '$lib/service/records';
import { localMcpUrl, localServicePort } from '../localProbes';
import { errorWholeText } from './errorText';

export const notListeningText = `无法连接到 127.0.0.1:${localServicePort}，请先在终端运行上方命令`;
export const initFailedPrefix = '连接成功但初始化失败：';

export interface ConnectState {
  connecting: boolean;
  /** Shown above the connect button when not empty. */
  connectError: string;
}

export interface ConnectServices {
  checkLocalServer(port: number): Promise<boolean>;
  setEndpoint(url: string): Promise<void>;
  subscribePet(token: string, petId: Binding['active_pet_id']): Promise<void>;
  /** Null when the state cannot be read; never fails. */
  readPetState(): Promise<PetState | null>;
  saveBinding(binding: Binding): Promise<void>;
  cloudMcpUrl: string;
}

/** The binding in adoption mode: the same record with the mode and the local endpoint set. */
export function adoptionBinding(binding: Binding): Binding {
  return { ...binding, mode: 'adopter', local_url: localMcpUrl };
}

/**
 * One connect attempt; a second call while one runs does nothing. The attempt runs to its end even when the view
 * that started it is gone, and its outcome still counts: `onAdopted` is called, or the endpoint set back.
 */
export async function connectLocalService(
  state: ConnectState,
  binding: Binding,
  services: ConnectServices,
  onAdopted: (binding: Binding, state: PetState | null) => void,
): Promise<void> {
  if (state.connecting) return;
  state.connecting = true;
  state.connectError = '';
  try {
    let listening: boolean;
    try {
      listening = await services.checkLocalServer(localServicePort);
    } catch {
      listening = false;
    }
    if (!listening) {
      state.connectError = notListeningText;
      return;
    }
    try {
      await services.setEndpoint(localMcpUrl);
      await services.subscribePet(binding.token, binding.active_pet_id);
      const petState = await services.readPetState();
      const adopted = adoptionBinding(binding);
      await services.saveBinding(adopted);
      onAdopted(adopted, petState);
    } catch (error) {
      state.connectError = `${initFailedPrefix}${errorWholeText(error)}`;
      await services.setEndpoint(services.cloudMcpUrl).catch(() => undefined);
    }
  } finally {
    state.connecting = false;
  }
}
