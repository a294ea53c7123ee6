import { afterEach, describe, expect, it } from 'vitest';
import { getDeviceId, setDeviceIdSources } from '$lib/panel/deviceId';
import type { Store } from '$lib/shell/store';

/** A fake of the shell's store files: a file is a map, written to "disk" only by save. */
function fakeStores(disk: Map<string, Record<string, unknown>>, log: string[]) {
  let loads = 0;
  const module = {
    Store: {
      async load(name: string): Promise<Store> {
        log.push(`load ${name}`);
        const memory: Record<string, unknown> = { ...(disk.get(name) ?? {}) };
        return {
          get: async (key: string) => memory[key],
          set: async (key: string, value: unknown) => {
            log.push(`set ${key}`);
            memory[key] = value;
          },
          save: async () => {
            log.push('save');
            disk.set(name, { ...memory });
          },
        } as unknown as Store;
      },
    },
  };
  return {
    store: async () => {
      loads += 1;
      return module;
    },
    loads: () => loads,
  };
}

afterEach(() => setDeviceIdSources());

describe('getDeviceId', () => {
  it('makes a v4 UUID in "device.json" on first need and answers it ever after, also in a later run', async () => {
    const disk = new Map<string, Record<string, unknown>>();
    const log: string[] = [];
    const stores = fakeStores(disk, log);
    setDeviceIdSources({ store: stores.store });
    expect(stores.loads()).toBe(0); // nothing is loaded before the first need
    const first = await getDeviceId();
    expect(first).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(disk.get('device.json')).toEqual({ device_id: first });
    expect(log).toEqual(['load device.json', 'set device_id', 'save']);
    expect(await getDeviceId()).toBe(first);
    expect(log.slice(3)).toEqual(['load device.json']); // opened anew, nothing written
    expect(stores.loads()).toBe(1); // the store interface is loaded once

    setDeviceIdSources({ store: fakeStores(disk, []).store }); // a later run on the same files
    expect(await getDeviceId()).toBe(first);
  });

  it.each([[''], [null], [42]])('replaces a stored %j with a new id', async (stored) => {
    const disk = new Map<string, Record<string, unknown>>([['device.json', { device_id: stored, other: 1 }]]);
    setDeviceIdSources({ store: fakeStores(disk, []).store, uuid: () => 'fresh-id' });
    expect(await getDeviceId()).toBe('fresh-id');
    expect(disk.get('device.json')).toEqual({ device_id: 'fresh-id', other: 1 });
  });

  it('passes a damaged store file on to the caller, and tries again at the next call', async () => {
    let fail = true;
    const disk = new Map<string, Record<string, unknown>>();
    const good = fakeStores(disk, []);
    setDeviceIdSources({
      store: async () => {
        const module = await good.store();
        return {
          Store: {
            load: async (name: string) => {
              if (fail) throw 'store device.json is damaged';
              return module.Store.load(name);
            },
          },
        };
      },
      uuid: () => 'id-1',
    });
    await expect(getDeviceId()).rejects.toBe('store device.json is damaged');
    fail = false;
    expect(await getDeviceId()).toBe('id-1');
  });
});
