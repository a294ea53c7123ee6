// What the pet picker shows of a pet, and where its footer leads when the parent gives it nothing to do.

import { asPetAppearance } from '$lib/service/recordReaders';
import type { PetSummary } from '$lib/service/records';
import { cutMarkRuns } from '$lib/text/streamSafe';

/** The cloud service's adoption page, on the host of its protocol endpoint. */
export const cloudAdoptUrl = `${__MIVO_CLOUD_ORIGIN__}/adopt`;

export type PetIcon = { kind: 'image'; src: string } | { kind: 'emoji'; text: string };

/** An image when the pet has an icon address, its emoji otherwise (an absent emoji shows as empty text). */
export function petIcon(pet: PetSummary): PetIcon {
  const appearance = asPetAppearance(pet.appearance) ?? {};
  const url = appearance.icon_url;
  if (typeof url === 'string' && url !== '') return { kind: 'image', src: url };
  return { kind: 'emoji', text: shownText(appearance.emoji) };
}

/**
 * A text value as the picker shows it: a number in its decimal form, absent values and every other kind of value
 * (an object, say, which has no text of its own) as empty text; runs of combining marks cut to a few in a row,
 * since one run piles onto a single character at a cost that grows much faster than the run.
 */
export function shownText(value: unknown): string {
  if (typeof value === 'string') return cutMarkRuns(value);
  return typeof value === 'number' ? String(value) : '';
}

/** The footer is there only with a label to show. */
export function hasFooter(label: string | null | undefined): label is string {
  return typeof label === 'string' && label !== '';
}
