// The records that the pet service sends and the account binding that the panel builds from them.
//
// Nothing here is checked on arrival: the service client decodes answers and passes them on, and each reader
// copes with the members it needs. Optional members are marked so, but a record from the service may lack any
// member; the readers say what a missing one means.

/** A pet's id exactly as the service gave it; the same pet always keeps the same JSON type. */
export type PetId = string | number;

export interface PetAppearance {
  icon_url?: string;
  emoji?: string;
  pet_type?: string;
  color?: string;
  [member: string]: unknown;
}

export interface PetSummary {
  id: PetId;
  name: string;
  appearance: PetAppearance;
  [member: string]: unknown;
}

export interface PetState {
  id: PetId;
  name?: string;
  appearance?: PetAppearance;
  viewer_role?: unknown;
  training_mode?: unknown;
  activity?: string;
  mood?: string;
  message?: string | null;
  [member: string]: unknown;
}

/** "ok", "empty" and "expired" end a sign-in; every other status means it is still pending. */
export interface LoginPollResult {
  status: string;
  token?: string;
  pets?: PetSummary[];
  adoptable_pets?: PetSummary[] | null;
  message?: string;
  [member: string]: unknown;
}

export interface AuthQrCreateResult {
  qr_image_url?: string;
  /** Handed back unchanged with every poll, whatever its JSON type. */
  scene_id?: unknown;
  expires_in?: number | null;
  [member: string]: unknown;
}

export interface AuthGoogleStartResult {
  auth_url?: string;
  [member: string]: unknown;
}

/**
 * The account binding kept in web storage. The stored member order is part of the record: new members are
 * appended, members that are set again keep their place, and absent members are not written.
 */
export interface Binding {
  token: string;
  active_pet_id: PetId;
  active_pet: PetSummary;
  /** Absent in cloud mode. */
  mode?: 'adopter';
  /** The local pet service's endpoint, in adoption mode only. */
  local_url?: string;
  [member: string]: unknown;
}
