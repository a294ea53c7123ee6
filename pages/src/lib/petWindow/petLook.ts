// What the pet view shows for a pet state: the renderer's activity, mood and
// colour, and the speech bubble's message.
import { asPetState } from '$lib/service/recordReaders';
import type { PetState } from '$lib/service/records';

export const defaultPetColor = '#92ecff';

export interface PetLook {
  activity: string;
  mood: string;
  accentColor: string;
  /** The bubble's text; null shows no bubble. */
  message: string | null;
}

/**
 * Missing or null fields, and fields that are not texts, fall back to the
 * default look; every text passes unchanged, so the renderer's own rules deal
 * with unknown activities, moods and colours (an empty colour text included).
 */
export function petLook(raw: PetState | null | undefined): PetLook {
  const state = asPetState(raw);
  const message = state?.message;
  return {
    activity: state?.activity ?? 'idle',
    mood: state?.mood ?? 'neutral',
    accentColor: state?.appearance?.color ?? defaultPetColor,
    message: message === undefined || message === null || message === '' ? null : message,
  };
}
