// Reading the service's records where they are used. The client passes answers on as the service sent them, and
// a service may put any JSON value in any member: an object where a text belongs would fail every use of it as
// a text (and with it whatever view or frame was using it). Each reader below gives the record with every member
// it knows of that has the wrong JSON type left out, so that its users treat that member as missing; members it
// does not know pass unchanged.

import type {
  AuthGoogleStartResult,
  AuthQrCreateResult,
  LoginPollResult,
  PetAppearance,
  PetId,
  PetState,
  PetSummary,
} from './records';

type JsonObject = Record<string, unknown>;

/** A JSON object: not null, not a list. */
export function isJsonObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The value when it is a text, otherwise nothing. */
export function textOrNothing(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

function isPetId(value: unknown): value is PetId {
  return typeof value === 'string' || (typeof value === 'number' && Number.isFinite(value));
}

/** A copy of the record with each of the members that fails its check left out. */
function keepValid(record: JsonObject, checks: Record<string, (value: unknown) => boolean>): JsonObject {
  const kept: JsonObject = { ...record };
  for (const [member, valid] of Object.entries(checks)) {
    if (member in kept && !valid(kept[member])) delete kept[member];
  }
  return kept;
}

const isText = (value: unknown) => typeof value === 'string';
const isTextOrNull = (value: unknown) => value === null || typeof value === 'string';

/** A pet's look; anything but an object counts as no appearance. */
export function asPetAppearance(value: unknown): PetAppearance | undefined {
  if (!isJsonObject(value)) return undefined;
  return keepValid(value, { icon_url: isText, emoji: isText, pet_type: isText, color: isText }) as PetAppearance;
}

function withAppearance(record: JsonObject): JsonObject {
  if (!('appearance' in record)) return record;
  const appearance = asPetAppearance(record.appearance);
  const copy = { ...record };
  if (appearance) copy.appearance = appearance;
  else delete copy.appearance;
  return copy;
}

/** A pet as sign-in lists it; one that is not an object, or whose id is not a text or a number, is no pet. */
export function asPetSummary(value: unknown): PetSummary | null {
  if (!isJsonObject(value) || !isPetId(value.id)) return null;
  return withAppearance(keepValid(value, { name: isText })) as PetSummary;
}

/** A list of pets with everything in it that is not a pet left out; anything but a list counts as no list. */
export function asPetSummaries(value: unknown): PetSummary[] | undefined {
  if (!Array.isArray(value)) return undefined;
  return value.map(asPetSummary).filter((pet): pet is PetSummary => pet !== null);
}

/** A pet state; anything but an object is no state. An id of the wrong type matches no pet. */
export function asPetState(value: unknown): PetState | null {
  if (!isJsonObject(value)) return null;
  const checked = keepValid(value, {
    id: isPetId,
    name: isText,
    activity: isText,
    mood: isText,
    message: isTextOrNull,
  });
  return withAppearance(checked) as PetState;
}

/** A sign-in poll's answer; anything but an object is none. */
export function asLoginPollResult(value: unknown): LoginPollResult | null {
  if (!isJsonObject(value)) return null;
  const checked = keepValid(value, { status: isText, token: isText, message: isText });
  for (const member of ['pets', 'adoptable_pets'] as const) {
    if (!(member in checked)) continue;
    const pets = asPetSummaries(checked[member]);
    if (pets) checked[member] = pets;
    else delete checked[member];
  }
  return checked as LoginPollResult;
}

/** The answer that makes a QR code; anything but an object holds nothing. */
export function asAuthQrCreateResult(value: unknown): AuthQrCreateResult {
  if (!isJsonObject(value)) return {};
  const isSeconds = (seconds: unknown) => seconds === null || (typeof seconds === 'number' && Number.isFinite(seconds));
  return keepValid(value, { qr_image_url: isText, expires_in: isSeconds }) as AuthQrCreateResult;
}

/** The answer that starts a Google sign-in; anything but an object holds nothing. */
export function asAuthGoogleStartResult(value: unknown): AuthGoogleStartResult {
  if (!isJsonObject(value)) return {};
  return keepValid(value, { auth_url: isText }) as AuthGoogleStartResult;
}
