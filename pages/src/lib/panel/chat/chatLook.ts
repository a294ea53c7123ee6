// How the chat view shows the pet: the pet state the panel holds comes first, the pet the binding was made
// with second. The header and every reply row use the same choice, so a new state changes them all at once.

import { asPetAppearance, asPetState, textOrNothing } from '$lib/service/recordReaders';
import type { Binding, PetAppearance, PetState } from '$lib/service/records';
import { cutMarkRuns } from '$lib/text/streamSafe';

const fallbackEmoji = '🐾';

// Both records are read here with members of the wrong type counted as missing: the state as the service sent
// it, and the binding's pet as an earlier sign-in or state stored it.
function stateAppearance(petState: PetState | null): PetAppearance | undefined {
  return asPetState(petState)?.appearance;
}

function boundAppearance(binding: Binding): PetAppearance | undefined {
  return asPetAppearance(binding.active_pet?.appearance);
}

/** The avatar image's address; an empty text or none means the emoji is shown instead. */
export function avatarUrl(petState: PetState | null, binding: Binding): string | undefined {
  return stateAppearance(petState)?.icon_url ?? boundAppearance(binding)?.icon_url;
}

// The emoji and the name are shown as text in every row, so runs of combining marks are cut as in the entries.
export function avatarEmoji(petState: PetState | null, binding: Binding): string {
  return cutMarkRuns(stateAppearance(petState)?.emoji ?? boundAppearance(binding)?.emoji ?? fallbackEmoji);
}

export function petName(petState: PetState | null, binding: Binding): string {
  return cutMarkRuns(asPetState(petState)?.name ?? textOrNothing(binding.active_pet?.name) ?? '');
}
