import { describe, expect, it } from 'vitest';
import {
  applyHostMessage,
  embedChannel,
  isEmbedMessage,
  postToHost,
  readyMessage,
  stateMessage,
  type EmbedMessage,
} from '$lib/pet/embedProtocol';
import { scaledSize } from '$lib/pet/embedSize';
import { defaultRuntimeState, mergeRuntimeState, petManifest } from '$lib/pet/petPackage';

const stateKeys = ['activity', 'mood', 'accentColor', 'scale', 'soundEnabled', 'ambientParticles', 'label'];
const msg = (type: string, extra: object = {}): EmbedMessage => ({ channel: embedChannel, type, ...extra });
const look = mergeRuntimeState({ mood: 'happy', scale: 2, accentColor: '#ff0000', label: 'hi' });

describe('isEmbedMessage', () => {
  it.each([
    [{ channel: 'mivo.pet-canvas/v1', type: 'pet:identify' }, true],
    [{ channel: 'mivo.pet-canvas/v1', type: 'anything' }, true],
    [{ channel: 'mivo.pet-canvas/v1', type: 7 }, false],
    [{ channel: 'mivo.pet-canvas/v2', type: 'pet:identify' }, false],
    [{ type: 'pet:identify' }, false],
    [JSON.stringify({ channel: 'mivo.pet-canvas/v1', type: 'pet:identify' }), false],
    [null, false],
    [42, false],
  ])('%j: %s', (data, expected) => {
    expect(isEmbedMessage(data)).toBe(expected);
  });
});

describe('applyHostMessage', () => {
  it.each([
    ['pet:identify', {}, look, 'pet:ready'],
    ['pet:set-state', { state: { mood: 'grumpy' } }, { ...defaultRuntimeState, mood: 'grumpy' }, 'pet:state'],
    ['pet:set-state', {}, defaultRuntimeState, 'pet:state'],
    ['pet:patch-state', { patch: { activity: 'talk' } }, { ...look, activity: 'talk' }, 'pet:state'],
    ['pet:patch-state', { patch: { scale: 3 } }, { ...look, scale: 2.4 }, 'pet:state'],
    ['pet:patch-state', { patch: { accentColor: 'blue' } }, { ...look, accentColor: '#a7f4cf' }, 'pet:state'],
    ['pet:patch-state', { patch: {} }, look, 'pet:state'],
    ['pet:patch-state', {}, look, 'pet:state'],
    ['pet:reset', {}, defaultRuntimeState, 'pet:state'],
    ['pet:play-sfx', {}, look, null],
    ['pet:ready', {}, look, null],
    ['pet:state', { state: {} }, look, null],
    ['pet:clicked', {}, look, null],
    ['pet:unknown', {}, look, null],
  ])('%s %j', (type, extra, state, reply) => {
    const outcome = applyHostMessage(look, msg(type, extra));
    expect(outcome.state).toEqual(state);
    expect(Object.keys(outcome.state)).toEqual(stateKeys);
    expect(outcome.reply).toBe(reply);
  });

  it('plays the sound on pet:play-sfx only when the sound is enabled', () => {
    expect(applyHostMessage(look, msg('pet:play-sfx')).playSound).toBe(true);
    const quiet = mergeRuntimeState(look, { soundEnabled: false });
    expect(applyHostMessage(quiet, msg('pet:play-sfx')).playSound).toBe(false);
    expect(applyHostMessage(look, msg('pet:patch-state', { patch: {} })).playSound).toBe(false);
  });
});

describe('page messages', () => {
  it('carry fresh copies with the fields in order', () => {
    const ready = readyMessage(look);
    expect(Object.keys(ready)).toEqual(['channel', 'type', 'manifest', 'state']);
    expect(ready.manifest).toEqual(petManifest);
    expect(Object.keys(ready.manifest!)).toEqual(Object.keys(petManifest));
    expect(ready.manifest).not.toBe(petManifest);
    expect(ready.manifest!.defaults).not.toBe(petManifest.defaults);
    expect(ready.manifest!.recommendedSize).not.toBe(petManifest.recommendedSize);
    ready.manifest!.editableProps.forEach((prop, i) => expect(prop).not.toBe(petManifest.editableProps[i]));
    // A host that changes what it got changes nothing of ours.
    (ready.manifest!.editableProps[0] as { options: string[] }).options.push('swim');
    expect(readyMessage(look).manifest).toEqual(petManifest);

    for (const type of ['pet:state', 'pet:clicked'] as const) {
      const message = stateMessage(type, look);
      expect(Object.keys(message)).toEqual(['channel', 'type', 'state']);
      expect(message).toEqual({ channel: 'mivo.pet-canvas/v1', type, state: look });
      expect(message.state).not.toBe(look);
      expect(Object.keys(message.state as object)).toEqual(stateKeys);
    }
  });
});

describe('postToHost', () => {
  function recorder() {
    const posted: Array<[unknown, string]> = [];
    return { posted, postMessage: (m: unknown, origin: string) => posted.push([m, origin]) };
  }

  it('posts to the parent when framed, to its own window otherwise, for any origin', () => {
    const parent = recorder();
    const framed = { ...recorder(), parent };
    postToHost(framed, msg('pet:state'));
    expect(parent.posted).toEqual([[msg('pet:state'), '*']]);
    expect(framed.posted).toEqual([]);

    const alone: ReturnType<typeof recorder> & { parent: unknown } = { ...recorder(), parent: null };
    alone.parent = alone;
    postToHost(alone as never, msg('pet:ready'));
    expect(alone.posted).toEqual([[msg('pet:ready'), '*']]);
  });
});

describe('scaledSize', () => {
  it.each([
    [1, 150, 184],
    [2.4, 360, 442],
    [0.6, 90, 110],
    [0.61, 92, 112],
    [1.25, 188, 230],
    [0.65, 98, 120],
  ])('scale %s: %s × %s', (scale, width, height) => {
    expect(scaledSize(scale)).toEqual({ width, height });
  });
});
