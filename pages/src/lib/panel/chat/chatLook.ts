// How the chat view shows the pet: the pet state the panel holds comes first, the pet the binding was made
// with second. The header and every reply row use the same choice, so a new state changes them all at once.

import type { Binding, PetState } from '$lib/service/records';

const fallbackEmoji = '🐾';

/** The avatar image's address; an empty text or none means the emoji is shown instead. */
export function avatarUrl(petState: PetState | null, binding: Binding): string | undefined {
  const fromState = petState?.appearance?.icon_url;
  if (fromState !== undefined && fromState !== null) return fromState;
  return binding.active_pet?.appearance?.icon_url ?? undefined;
}

export function avatarEmoji(petState: PetState | null, binding: Binding): string {
  return petState?.appearance?.emoji ?? binding.active_pet?.appearance?.emoji ?? fallbackEmoji;
}

export function petName(petState: PetState | null, binding: Binding): string {
  return petState?.name ?? binding.active_pet?.name ?? '';
}
