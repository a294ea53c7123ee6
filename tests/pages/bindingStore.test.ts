// The account binding in web storage and how it evolves: member order, strict id matching, adoption fields.

import { describe, expect, it } from 'vitest';
import { activationBinding, adoptionBinding, refreshedBinding } from '$lib/service/bindingEvolution';
import { bindingKey, clearBinding, loadBinding, saveBinding, setBindingStorage } from '$lib/service/bindingStore';
import type { Binding, PetState, PetSummary } from '$lib/service/records';
import { MemoryStorage, useMemoryStorage } from './memoryStorage';

const storage = useMemoryStorage(setBindingStorage);

const pet: PetSummary = { id: 'pet-jelly', name: '米沃', appearance: { emoji: '🪼', color: '#92ecff' }, extra: 1 };
const state: PetState = {
  id: 'pet-jelly',
  name: '米沃米沃',
  appearance: { emoji: '🪼', color: '#ff0000' },
  viewer_role: 'owner',
  training_mode: false,
  activity: 'talk',
  mood: 'happy',
  message: 'hi',
};

describe('bindingStore', () => {
  it.each([[null], [''], ['not json'], ['{"token":']])('loads nothing from %j', async (text) => {
    if (text !== null) storage.setItem(bindingKey, text);
    await expect(loadBinding()).resolves.toBeNull();
  });

  it('gives back what it saved, member for member in the same order', async () => {
    const binding = activationBinding('tok', pet);
    await saveBinding(binding);
    expect(storage.getItem(bindingKey)).toBe(
      '{"token":"tok","active_pet_id":"pet-jelly","active_pet":{"id":"pet-jelly","name":"米沃","appearance":{"emoji":"🪼","color":"#92ecff"},"extra":1}}',
    );
    const loaded = await loadBinding();
    expect(loaded).toEqual(binding);
    expect(Object.keys(loaded!)).toEqual(['token', 'active_pet_id', 'active_pet']);
    expect(Object.keys(loaded!.active_pet)).toEqual(['id', 'name', 'appearance', 'extra']);
  });

  it('returns other stored JSON unchanged, unchecked', async () => {
    storage.setItem(bindingKey, '[1,2]');
    await expect(loadBinding()).resolves.toEqual([1, 2]);
  });

  it('passes a refusal of the storage to the caller and keeps the earlier value', async () => {
    const small = new MemoryStorage(200);
    setBindingStorage(small);
    await saveBinding(activationBinding('t', { id: 1, name: 'a', appearance: {} }));
    const before = small.getItem(bindingKey);
    await expect(saveBinding(activationBinding('t'.repeat(500), pet))).rejects.toThrow('quota exceeded');
    expect(small.getItem(bindingKey)).toBe(before);
  });

  it('clears the binding', async () => {
    await saveBinding(activationBinding('tok', pet));
    await clearBinding();
    await expect(loadBinding()).resolves.toBeNull();
  });
});

describe('binding evolution', () => {
  it('refreshes the pet from a matching state, in place, and leaves out what the state lacks', () => {
    const binding = activationBinding('tok', pet);
    const { viewer_role: _dropped, ...withoutRole } = state;
    const refreshed = refreshedBinding(binding, withoutRole)!;

    expect(Object.keys(refreshed)).toEqual(['token', 'active_pet_id', 'active_pet']);
    expect(Object.keys(refreshed.active_pet)).toEqual(['id', 'name', 'appearance', 'extra', 'training_mode']);
    expect(refreshed.active_pet).toEqual({
      id: 'pet-jelly',
      name: '米沃米沃',
      appearance: { emoji: '🪼', color: '#ff0000' },
      extra: 1,
      training_mode: false,
    });
    expect(JSON.stringify(refreshed)).not.toContain('viewer_role');
    expect(binding.active_pet.name).toBe('米沃');
  });

  it('drops a member that a later state no longer has', () => {
    const once = refreshedBinding(activationBinding('tok', pet), state)!;
    const { name: _gone, ...nameless } = state;
    expect(refreshedBinding(once, nameless)!.active_pet).not.toHaveProperty('name');
  });

  it.each([
    ['7', 7],
    [7, '7'],
    ['pet-jelly', 'pet-octo'],
  ])('does not match a bound id %j with a state id %j', (boundId, stateId) => {
    const binding: Binding = { token: 't', active_pet_id: boundId, active_pet: { ...pet, id: boundId } };
    expect(refreshedBinding(binding, { ...state, id: stateId })).toBeNull();
  });

  it('matches numeric ids of the same value', () => {
    const binding: Binding = { token: 't', active_pet_id: 7, active_pet: { ...pet, id: 7 } };
    expect(refreshedBinding(binding, { ...state, id: 7 })?.active_pet.name).toBe('米沃米沃');
    expect(refreshedBinding(null, state)).toBeNull();
    expect(refreshedBinding(binding, null)).toBeNull();
  });

  it('appends the adoption members and keeps them through later refreshes', async () => {
    const localUrl = 'http://127.0.0.1:18789/mcp';
    const adopted = adoptionBinding(refreshedBinding(activationBinding('tok', pet), state)!, localUrl);
    expect(Object.keys(adopted)).toEqual(['token', 'active_pet_id', 'active_pet', 'mode', 'local_url']);
    expect(adopted).toMatchObject({ mode: 'adopter', local_url: localUrl });

    const refreshed = refreshedBinding(adopted, { ...state, mood: 'sleepy', name: '睡了' })!;
    await saveBinding(refreshed);
    const loaded = await loadBinding();
    expect(Object.keys(loaded!)).toEqual(['token', 'active_pet_id', 'active_pet', 'mode', 'local_url']);
    expect(loaded).toMatchObject({ mode: 'adopter', local_url: localUrl, active_pet: { name: '睡了' } });
  });

  it('makes a fresh cloud binding on activation, whatever was bound before', () => {
    const binding = activationBinding('new', { id: 7, name: '泡泡', appearance: {} });
    expect(binding).toEqual({ token: 'new', active_pet_id: 7, active_pet: { id: 7, name: '泡泡', appearance: {} } });
    expect(binding).not.toHaveProperty('mode');
  });
});
