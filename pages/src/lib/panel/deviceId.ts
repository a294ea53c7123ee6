// The device id: a random version 4 UUID kept under `device_id` in the store file "device.json", so the pet
// service can tell this installation apart across restarts. It is made the first time a pet is selected or
// adopted, never at start-up, and unbinding leaves it in place.

import type { Store } from '$lib/shell/store';

export const deviceStoreName = 'device.json';
export const deviceIdKey = 'device_id';

type StoreModule = { Store: { load(name: string): Promise<Store> } };

let storeModule: Promise<StoreModule> | null = null;
let loadStoreModule: () => Promise<StoreModule> = () => import('$lib/shell/store');
let makeUuid: () => string = () => crypto.randomUUID();

/** Replaces the store interface and the UUID source (tests run without the shell); undefined restores them. */
export function setDeviceIdSources(sources?: { store?: () => Promise<StoreModule>; uuid?: () => string }): void {
  storeModule = null;
  loadStoreModule = sources?.store ?? (() => import('$lib/shell/store'));
  makeUuid = sources?.uuid ?? (() => crypto.randomUUID());
}

/** The stored device id, made and saved first when there is none (or an empty one). Failures reach the caller. */
export async function getDeviceId(): Promise<string> {
  // The store interface is loaded on first use only: a panel that never picks a pet never touches the store.
  storeModule ??= loadStoreModule();
  let module: StoreModule;
  try {
    module = await storeModule;
  } catch (error) {
    storeModule = null;
    throw error;
  }
  // Opened anew each time, so an id written by another run of the app since is seen.
  const store = await module.Store.load(deviceStoreName);
  const stored = await store.get(deviceIdKey);
  if (typeof stored === 'string' && stored !== '') return stored;
  const id = makeUuid();
  await store.set(deviceIdKey, id);
  await store.save();
  return id;
}
