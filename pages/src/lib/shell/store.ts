// Named stores of JSON values kept by the shell in files of the application's
// data folder (for example "device.json"). Changes stay in memory until
// `save`; a store file that is damaged makes `load` reject with a text saying
// so, and the file is left untouched. Failures reject with the native text.
import { invoke } from '$lib/ipc/invoke';

export class Store {
  private constructor(
    readonly name: string,
    private readonly rid: number,
  ) {}

  // Opens the store of that file name (reading it the first time).
  static async load(name: string): Promise<Store> {
    return new Store(name, await invoke<number>('store:load', { name }));
  }

  // The store of that name if it is already open, without reading anything.
  static async get(name: string): Promise<Store | null> {
    const rid = await invoke<number | null>('store:get_store', { name });
    return rid === null ? null : new Store(name, rid);
  }

  // The value of a key, or undefined when the store has none.
  async get<T = unknown>(key: string): Promise<T | undefined> {
    const [value, exists] = await invoke<[unknown, boolean]>('store:get', { rid: this.rid, key });
    return exists ? (value as T) : undefined;
  }

  async set(key: string, value: unknown): Promise<void> {
    await invoke('store:set', { rid: this.rid, key, value: value ?? null });
  }

  has(key: string): Promise<boolean> {
    return invoke<boolean>('store:has', { rid: this.rid, key });
  }

  // Removes a key; resolves with whether it was there.
  delete(key: string): Promise<boolean> {
    return invoke<boolean>('store:delete', { rid: this.rid, key });
  }

  async clear(): Promise<void> {
    await invoke('store:clear', { rid: this.rid });
  }

  async reset(): Promise<void> {
    await invoke('store:reset', { rid: this.rid });
  }

  keys(): Promise<string[]> {
    return invoke<string[]>('store:keys', { rid: this.rid });
  }

  values<T = unknown>(): Promise<T[]> {
    return invoke<T[]>('store:values', { rid: this.rid });
  }

  entries<T = unknown>(): Promise<[string, T][]> {
    return invoke<[string, T][]>('store:entries', { rid: this.rid });
  }

  length(): Promise<number> {
    return invoke<number>('store:length', { rid: this.rid });
  }

  // Reads the file again, replacing what is in memory.
  async reload(): Promise<void> {
    await invoke('store:reload', { rid: this.rid });
  }

  // Writes the store to its file; resolves once it is on disk.
  async save(): Promise<void> {
    await invoke('store:save', { rid: this.rid });
  }
}
