// How the stored binding changes over its life. Each step makes a new record and keeps the member order that
// the store promises: members that are set again keep their place, new members are appended.

import type { Binding, PetState, PetSummary } from './records';

/** The members of a pet state that are copied into the binding's pet. */
const copiedStateMembers = ['id', 'name', 'appearance', 'viewer_role', 'training_mode'] as const;

/** The binding of a newly activated pet: a cloud binding that replaces whatever was stored. */
export function activationBinding(token: string, pet: PetSummary): Binding {
  return { token, active_pet_id: pet.id, active_pet: pet };
}

/**
 * The binding refreshed from a pet state, or null when the state is not about the bound pet. The ids must be
 * strictly equal: the number 7 and the text "7" are different pets. Every other member of the binding and of its
 * pet stays; a copied member that the state lacks is dropped, because the binding mirrors the latest state.
 */
export function refreshedBinding(binding: Binding | null, state: PetState | null): Binding | null {
  if (!binding || !state || binding.active_pet_id !== state.id) return null;
  const pet: Record<string, unknown> = { ...binding.active_pet };
  for (const member of copiedStateMembers) {
    if (state[member] === undefined) delete pet[member];
    else pet[member] = state[member];
  }
  return { ...binding, active_pet: pet as PetSummary };
}

/** The binding switched to adoption mode, served by the local pet service at `localUrl`. */
export function adoptionBinding(binding: Binding, localUrl: string): Binding {
  return { ...binding, mode: 'adopter', local_url: localUrl };
}
