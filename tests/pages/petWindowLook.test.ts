// What the pet view derives from the pet state.
import { describe, expect, it } from 'vitest';
import { petLook } from '$lib/petWindow/petLook';
import type { PetState } from '$lib/service/records';

const base: PetState = { id: 'p' };

describe('petLook', () => {
  it.each<[string, PetState | null, ReturnType<typeof petLook>]>([
    ['no state', null, { activity: 'idle', mood: 'neutral', accentColor: '#92ecff', message: null }],
    ['a state with no fields', base, { activity: 'idle', mood: 'neutral', accentColor: '#92ecff', message: null }],
    [
      'a full state',
      { ...base, activity: 'talk', mood: 'happy', message: '你好呀', appearance: { color: '#ff8800' } },
      { activity: 'talk', mood: 'happy', accentColor: '#ff8800', message: '你好呀' },
    ],
    [
      'null fields',
      { ...base, activity: null, mood: null, message: null, appearance: { color: null } } as unknown as PetState,
      { activity: 'idle', mood: 'neutral', accentColor: '#92ecff', message: null },
    ],
    [
      'an empty message and an appearance without colour',
      { ...base, message: '', appearance: { emoji: '🪼' } },
      { activity: 'idle', mood: 'neutral', accentColor: '#92ecff', message: null },
    ],
    [
      'unknown values and an empty colour, passed on for the renderer to judge',
      { ...base, activity: 'dance', mood: 'smug', appearance: { color: '' } },
      { activity: 'dance', mood: 'smug', accentColor: '', message: null },
    ],
    [
      'markup in the message, kept as text',
      { ...base, message: '<b>hi</b>' },
      { activity: 'idle', mood: 'neutral', accentColor: '#92ecff', message: '<b>hi</b>' },
    ],
  ])('%s', (_case, state, look) => {
    expect(petLook(state)).toEqual(look);
  });
});
