import { afterEach, describe, expect, it } from 'vitest';
import { Store } from '$lib/shell/store';
import { installFakeNative, removeFakeNative } from './shell-native';

afterEach(removeFakeNative);

describe('Store', () => {
  it('opens a store by file name and reads, sets and saves its keys', async () => {
    const values = new Map<string, unknown>([['device_id', '0b3c9a36-6d2e-4c1f-9a51-2f0e7c1d4b8a']]);
    const calls = installFakeNative(({ cmd, args }) => {
      switch (cmd) {
        case 'store:load':
          return 4;
        case 'store:get':
          return values.has(args.key as string) ? [values.get(args.key as string), true] : [null, false];
        case 'store:set':
          values.set(args.key as string, args.value);
          return null;
        default:
          return null;
      }
    });
    const store = await Store.load('device.json');
    expect(await store.get('device_id')).toBe('0b3c9a36-6d2e-4c1f-9a51-2f0e7c1d4b8a');
    expect(await store.get('missing')).toBeUndefined();
    await store.set('empty', undefined);
    expect(await store.get('empty')).toBeNull(); // a stored null is a value
    await store.save();
    expect(calls).toEqual([
      { cmd: 'store:load', args: { name: 'device.json' } },
      { cmd: 'store:get', args: { rid: 4, key: 'device_id' } },
      { cmd: 'store:get', args: { rid: 4, key: 'missing' } },
      { cmd: 'store:set', args: { rid: 4, key: 'empty', value: null } },
      { cmd: 'store:get', args: { rid: 4, key: 'empty' } },
      { cmd: 'store:save', args: { rid: 4 } },
    ]);
  });

  it('passes the native failure text on', async () => {
    const damaged = 'store device.json is damaged (its file does not hold a JSON object); the file was left as it is';
    installFakeNative(() => {
      throw damaged;
    });
    await expect(Store.load('device.json')).rejects.toBe(damaged);
  });

  it('finds an open store without loading one', async () => {
    installFakeNative(({ args }) => (args.name === 'device.json' ? 2 : null));
    expect(await Store.get('other.json')).toBeNull();
    expect((await Store.get('device.json'))?.name).toBe('device.json');
  });
});
