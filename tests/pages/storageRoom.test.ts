// The binding and the pet's place in a full web storage: they never lose to the chat histories, whose oldest
// entries give way; a write that no room can mend loses nothing.

import { expect, it } from 'vitest';
import { activationBinding } from '$lib/service/bindingEvolution';
import { bindingKey, loadBinding, saveBinding, setBindingStorage } from '$lib/service/bindingStore';
import { loadPetPosition, savePetPosition, setPetPositionStorage } from '$lib/petWindow/petPosition';
import { writeMakingRoom } from '$lib/service/storageRoom';
import type { ChatMessage } from '$lib/panel/chat/chatHistory';
import { useMemoryStorage } from './memoryStorage';

const quota = 200_000;
const storage = useMemoryStorage([setBindingStorage, setPetPositionStorage], quota);

const entries = (pet: string, count: number, size: number): ChatMessage[] =>
  Array.from({ length: count }, (_, n) => ({ role: n % 2 ? 'pet' : 'user', text: `${pet}${n}:`.padEnd(size, '.') }));
const history = (key: string) => JSON.parse(storage.getItem(key) ?? '[]') as ChatMessage[];

/** Two pets' histories and the binding of the first, leaving less room than a few characters. */
function fill(): { jelly: ChatMessage[]; octo: ChatMessage[] } {
  const bound = activationBinding('tok', { id: 'pet-jelly', name: '米沃', appearance: {} });
  storage.setItem(bindingKey, JSON.stringify(bound));
  const jelly = entries('jelly', 40, 2_000);
  const octo = entries('octo', 40, 2_000);
  storage.setItem('mivo_chat_pet-jelly', JSON.stringify(jelly));
  storage.setItem('mivo_chat_pet-octo', JSON.stringify(octo));
  // Whatever room is left, an entry that takes it up to the last few code units.
  storage.setItem('mivo_chat_7', JSON.stringify([{ role: 'pet', text: 'x'.repeat(quota - storage.used() - 40) }]));
  expect(quota - storage.used()).toBeLessThan(30);
  return { jelly, octo };
}

// A long name: the new binding needs more room than the one it replaces.
const octopus = { id: 'pet-octo', name: '墨'.repeat(18), appearance: { emoji: '🐙' } };

it('stores the binding of another pet chosen in a full storage, dropping the oldest chat entries', async () => {
  const { jelly, octo } = fill();
  const chosen = activationBinding('tok-2', octopus);
  await saveBinding(chosen);
  expect(await loadBinding()).toEqual(chosen);
  // Each pet's history lost its oldest entries only, and a few of them.
  const [keptJelly, keptOcto] = [history('mivo_chat_pet-jelly'), history('mivo_chat_pet-octo')];
  expect(keptJelly).toEqual(jelly.slice(jelly.length - keptJelly.length));
  expect(keptOcto).toEqual(octo.slice(octo.length - keptOcto.length));
  expect(jelly.length - keptJelly.length + octo.length - keptOcto.length).toBeLessThanOrEqual(4);
  expect(storage.used()).toBeLessThanOrEqual(quota);
});

it('stores the pet\'s place in a full storage, dropping the oldest chat entries', () => {
  const { jelly } = fill();
  savePetPosition(-1234567, 7654321);
  expect(loadPetPosition()).toEqual({ x: -1234567, y: 7654321 });
  const kept = history('mivo_chat_pet-jelly');
  expect(kept).toEqual(jelly.slice(jelly.length - kept.length));
  expect(kept.length).toBeGreaterThanOrEqual(jelly.length - 1);
});

it('takes a whole history that holds no readable entry first', () => {
  fill();
  storage.items.delete('mivo_chat_7');
  storage.setItem('mivo_chat_bad', `{${'x'.repeat(quota - storage.used() - 'mivo_chat_bad'.length - 6)}`);
  const before = storage.getItem('mivo_chat_pet-jelly');
  savePetPosition(1, 2);
  expect(loadPetPosition()).toEqual({ x: 1, y: 2 });
  expect(storage.getItem('mivo_chat_bad')).toBeNull();
  expect(storage.getItem('mivo_chat_pet-jelly')).toBe(before);
});

it('loses nothing for a binding that even an empty chat leaves no room for', async () => {
  fill();
  const before = new Map(storage.items);
  const huge = activationBinding('t'.repeat(quota), octopus);
  await expect(saveBinding(huge)).rejects.toThrow('quota exceeded');
  expect(storage.items).toEqual(before);
});

it('loses nothing when the storage refuses for another reason', () => {
  fill();
  const before = new Map(storage.items);
  storage.refusingWrites = true;
  expect(() => writeMakingRoom(storage, bindingKey, '{}')).toThrow('writing refused');
  expect(storage.items).toEqual(before);
});
