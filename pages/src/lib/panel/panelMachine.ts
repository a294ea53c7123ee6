// What the side panel shows and how it moves between its views: the panel's copy of the binding and of the pet
// state, the 5-second refresh, the hand-over from a finished sign-in to an active binding, unbinding and the
// switch to adoption mode. The component shows the state object; every service, store and shell call comes in
// through `PanelDeps`, so the rules run without a window.

import { activationBinding, refreshedBinding } from '$lib/service/bindingEvolution';
import { asPetState } from '$lib/service/recordReaders';
import type { Binding, PetId, PetState, PetSummary } from '$lib/service/records';

export type PanelViewName = 'loading' | 'qr' | 'adopt' | 'select' | 'chat' | 'adopter';
export type LoginMethod = 'wechat' | 'google';

export const refreshPeriodMs = 5000;

/** What the panel shows; the component hands in a reactive object, tests a plain one. */
export interface PanelState {
  view: PanelViewName;
  binding: Binding | null;
  petState: PetState | null;
  /** The token of a finished sign-in whose pet is not chosen yet. */
  loginToken: string | null;
  /** The pets that sign-in offered: the account's own ("ok") or the adoptable ones ("empty"). */
  loginPets: PetSummary[];
  /** How the user signed in, when it led to the adopt view. */
  loginMethod: LoginMethod;
  /** The local model runners found on this machine. */
  localLlms: string[];
}

export function initialPanelState(): PanelState {
  return {
    view: 'loading',
    binding: null,
    petState: null,
    loginToken: null,
    loginPets: [],
    loginMethod: 'wechat',
    localLlms: [],
  };
}

export interface PanelDeps {
  loadBinding(): Promise<Binding | null>;
  saveBinding(binding: Binding): Promise<void>;
  clearBinding(): Promise<void>;
  onPetStateChanged(callback: (state: PetState) => void): void;
  setEndpoint(url: string): Promise<void>;
  subscribePet(token: string, petId: PetId): Promise<void>;
  readPetState(): Promise<PetState | null>;
  selectPet(token: string, petId: PetId, deviceId: string): Promise<void>;
  adoptPet(token: string, petId: PetId, deviceId: string): Promise<void>;
  cloudMcpUrl: string;
  detectLocalLlms(): Promise<string[]>;
  /** Tells every window that a newly activated binding is stored. */
  emitBindingUpdated(): Promise<void>;
  getDeviceId(): Promise<string>;
  /** The page console at error level: the tag text, then the error. */
  logError(text: string, error: unknown): void;
}

/** The upgrade banner stands above the chat view in cloud mode once a local model runner was found. */
export function showUpgradeBanner(state: PanelState): boolean {
  return state.view === 'chat' && state.binding?.mode !== 'adopter' && state.localLlms.length > 0;
}

export class PanelMachine {
  private refreshTimer: ReturnType<typeof setInterval> | null = null;

  constructor(
    readonly state: PanelState,
    private readonly deps: PanelDeps,
  ) {}

  /** Runs once, after the first render ("加载中…"). */
  async mount(): Promise<void> {
    const { state, deps } = this;
    deps.onPetStateChanged((pushed) => void this.applyState(pushed).catch(() => undefined));
    const stored = await deps.loadBinding();
    if (!stored) {
      state.view = 'qr';
      return;
    }
    state.binding = stored;
    const adopter = stored.mode === 'adopter';
    // The local service must be the endpoint before the first subscribe, or the cloud would be asked.
    if (adopter && stored.local_url) await deps.setEndpoint(stored.local_url);
    try {
      await deps.subscribePet(stored.token, stored.active_pet_id);
      await this.applyState(await deps.readPetState());
    } catch (error) {
      deps.logError('[panel] startup subscribe failed:', error);
    }
    state.view = 'chat';
    this.startRefresh();
    if (!adopter) this.detectRunners();
  }

  teardown(): void {
    this.stopRefresh();
  }

  /** Takes a state as the service sent it: members of the wrong type count as missing from here on. */
  async applyState(read: PetState | null): Promise<void> {
    const petState = asPetState(read);
    this.state.petState = petState;
    const next = refreshedBinding(this.state.binding, petState);
    if (!next) return;
    this.state.binding = next;
    await this.deps.saveBinding(next);
  }

  startRefresh(): void {
    this.stopRefresh();
    this.refreshTimer = setInterval(() => void this.refresh(), refreshPeriodMs);
  }

  stopRefresh(): void {
    if (this.refreshTimer !== null) clearInterval(this.refreshTimer);
    this.refreshTimer = null;
  }

  get refreshRunning(): boolean {
    return this.refreshTimer !== null;
  }

  async refresh(): Promise<void> {
    const { deps } = this;
    const binding = this.state.binding ?? (await deps.loadBinding());
    if (!binding || binding.mode === 'adopter') return;
    try {
      const read = await deps.readPetState();
      if (read) await this.applyState(read);
    } catch {
      // Only the binding write can fail here; one more round through a fresh subscription.
      try {
        await deps.subscribePet(binding.token, binding.active_pet_id);
        const again = await deps.readPetState();
        if (again) await this.applyState(again);
      } catch {
        // The next tick tries again.
      }
    }
  }

  async onPetsReady(token: string, pets: PetSummary[]): Promise<void> {
    const { state } = this;
    state.loginToken = token;
    if (!Array.isArray(pets)) throw new TypeError('the sign-in answer lists no pets');
    state.loginPets = pets;
    if (pets.length === 1) {
      try {
        await this.choosePet(token, pets[0]);
      } catch (error) {
        this.deps.logError('[panel] auto-select pet failed:', error);
        state.view = 'select';
      }
      return;
    }
    state.view = 'select';
  }

  async onAdoptRequired(token: string, adoptable: PetSummary[], method: LoginMethod): Promise<void> {
    const { state } = this;
    state.loginToken = token;
    state.loginPets = adoptable;
    state.loginMethod = method;
    state.view = 'adopt';
  }

  async choosePet(token: string, pet: PetSummary): Promise<void> {
    const deviceId = await this.deps.getDeviceId();
    await this.deps.selectPet(token, pet.id, deviceId);
    await this.activate(token, pet);
  }

  async adoptChosen(token: string, pet: PetSummary): Promise<void> {
    const deviceId = await this.deps.getDeviceId();
    await this.deps.adoptPet(token, pet.id, deviceId);
    await this.activate(token, pet);
  }

  async activate(token: string, pet: PetSummary): Promise<void> {
    const { state, deps } = this;
    const binding = activationBinding(token, pet);
    await deps.saveBinding(binding);
    state.binding = binding;
    // Written first, then announced: the pet window reads the stored binding when the event arrives.
    await deps.emitBindingUpdated();
    state.view = 'chat';
    this.startRefresh();
    this.detectRunners();
    try {
      await deps.subscribePet(token, pet.id);
      await this.applyState(await deps.readPetState());
    } catch (error) {
      deps.logError('[panel] activate binding failed:', error);
    }
  }

  async unbind(): Promise<void> {
    const { state, deps } = this;
    this.stopRefresh();
    const leaving = state.binding;
    await deps.clearBinding();
    // The next sign-in belongs to the cloud service, also after adoption mode.
    if (leaving?.mode === 'adopter') await deps.setEndpoint(deps.cloudMcpUrl);
    state.binding = null;
    state.petState = null;
    state.localLlms = [];
    state.loginToken = null;
    state.loginPets = [];
    state.view = 'qr';
  }

  /** The adoption view connected the local service and saved the adoption-mode binding. */
  onAdopted(binding: Binding, petState: PetState | null): void {
    const { state } = this;
    state.binding = binding;
    state.petState = asPetState(petState);
    state.localLlms = [];
    this.stopRefresh();
    state.view = 'chat';
  }

  /** The upgrade banner. */
  openAdoption(): void {
    this.state.view = 'adopter';
  }

  /** "返回" in the adoption view. */
  cancelAdoption(): void {
    this.state.view = 'chat';
  }

  /** The adopt view's footer: sign in afresh. */
  restartLogin(): void {
    const { state } = this;
    state.loginToken = null;
    state.loginPets = [];
    state.view = 'qr';
  }

  private detectRunners(): void {
    this.deps.detectLocalLlms().then(
      (found) => {
        this.state.localLlms = found;
      },
      () => undefined,
    );
  }
}
