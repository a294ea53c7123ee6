import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { initialPanelState, PanelMachine, refreshPeriodMs, showUpgradeBanner } from '$lib/panel/panelMachine';
import type { Binding, PetState } from '$lib/service/records';
import { bubble, fakePanel, jelly, names, octo, type FakePanel } from './panelFakes';

const cloudBinding: Binding = { token: 'tok', active_pet_id: 'pet-jelly', active_pet: jelly };
const adopterBinding: Binding = { ...cloudBinding, mode: 'adopter', local_url: 'http://127.0.0.1:18789/mcp' };

const jellyState: PetState = {
  id: 'pet-jelly',
  name: '米沃二号',
  appearance: { emoji: '🪼', color: '#92ecff' },
  viewer_role: 'owner',
  training_mode: false,
  activity: 'talk',
  mood: 'happy',
  message: '你好',
};

function setUp(initial: Binding | null = null): { fake: FakePanel; machine: PanelMachine } {
  const fake = fakePanel(initial);
  return { fake, machine: new PanelMachine(initialPanelState(), fake.deps) };
}

/** Lets every queued promise step run (the fakes settle in microtasks). */
async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('the mount sequence', () => {
  it('goes to the sign-in view without a stored binding, touching nothing else', async () => {
    const { fake, machine } = setUp();
    expect(machine.state.view).toBe('loading');
    await machine.mount();
    expect(machine.state.view).toBe('qr');
    expect(names(fake.calls)).toEqual(['onPetStateChanged', 'loadBinding']);
    expect(machine.refreshRunning).toBe(false);
  });

  it('with a cloud binding subscribes, reads, rewrites the binding, shows the chat and looks for runners', async () => {
    const { fake, machine } = setUp(cloudBinding);
    fake.serviceState.current = jellyState;
    fake.runners.answer = ['ollama'];
    await machine.mount();
    await settle();
    expect(names(fake.calls)).toEqual([
      'onPetStateChanged',
      'loadBinding',
      'subscribePet',
      'readPetState',
      'saveBinding',
      'detectLocalLlms',
    ]);
    expect(fake.calls[2]).toEqual(['subscribePet', 'tok', 'pet-jelly']);
    expect(machine.state.view).toBe('chat');
    expect(machine.state.petState).toEqual(jellyState);
    expect(machine.state.localLlms).toEqual(['ollama']);
    expect(showUpgradeBanner(machine.state)).toBe(true);
    expect(machine.refreshRunning).toBe(true);
  });

  it('in adoption mode switches to the local endpoint before subscribing; no runners, and ticks do nothing', async () => {
    const { fake, machine } = setUp(adopterBinding);
    fake.runners.answer = ['claude'];
    await machine.mount();
    expect(names(fake.calls)).toEqual(['onPetStateChanged', 'loadBinding', 'setEndpoint', 'subscribePet', 'readPetState']);
    expect(fake.calls[2]).toEqual(['setEndpoint', 'http://127.0.0.1:18789/mcp']);
    expect(machine.state.view).toBe('chat');
    expect(showUpgradeBanner(machine.state)).toBe(false);
    const before = fake.calls.length;
    await vi.advanceTimersByTimeAsync(refreshPeriodMs * 3);
    expect(fake.calls.length).toBe(before);
  });

  it('keeps the cloud endpoint for an adoption-mode binding without a local address', async () => {
    const { fake, machine } = setUp({ ...adopterBinding, local_url: '' });
    await machine.mount();
    expect(names(fake.calls)).not.toContain('setEndpoint');
  });

  it('shows the chat view when the start-up subscribe fails, and says so on the console', async () => {
    const { fake, machine } = setUp(cloudBinding);
    fake.failing.add('subscribePet');
    await machine.mount();
    expect(machine.state.view).toBe('chat');
    expect(fake.logs.map(([text]) => text)).toEqual(['[panel] startup subscribe failed:']);
    expect(fake.logs[0][1]).toBeInstanceOf(Error);
    expect(machine.refreshRunning).toBe(true);
  });
});

describe('applyState', () => {
  it.each([
    ['the number 7 against the text "7"', { ...cloudBinding, active_pet_id: '7' }, { ...jellyState, id: 7 }],
    ['another pet', cloudBinding, { ...jellyState, id: 'pet-octo' }],
  ])('takes the state but leaves the binding for %s', async (_, binding, state) => {
    const { fake, machine } = setUp();
    machine.state.binding = binding;
    await machine.applyState(state);
    expect(machine.state.petState).toEqual(state);
    expect(machine.state.binding).toBe(binding);
    expect(names(fake.calls)).toEqual([]);
  });

  it('rewrites the binding from every matching state, keeping its other members, without an event', async () => {
    const { fake, machine } = setUp();
    const binding: Binding = {
      token: 'tok',
      active_pet_id: 7,
      active_pet: { ...bubble, extra: 'kept' },
      mode: 'adopter',
      local_url: 'http://127.0.0.1:18789/mcp',
    };
    machine.state.binding = binding;
    const state: PetState = { id: 7, name: '泡泡', appearance: { emoji: '🫧' }, viewer_role: 'owner' };
    await machine.applyState(state);
    await machine.applyState(state);
    expect(names(fake.calls)).toEqual(['saveBinding', 'saveBinding']);
    // training_mode is absent from the state, so it is absent from the binding's pet.
    expect(JSON.stringify(fake.stored.binding)).toBe(
      JSON.stringify({
        token: 'tok',
        active_pet_id: 7,
        active_pet: { id: 7, name: '泡泡', appearance: { emoji: '🫧' }, extra: 'kept', viewer_role: 'owner' },
        mode: 'adopter',
        local_url: 'http://127.0.0.1:18789/mcp',
      }),
    );
    expect(machine.state.binding).toEqual(fake.stored.binding);
  });

  it('clears the pet state on null', async () => {
    const { machine } = setUp();
    machine.state.binding = cloudBinding;
    machine.state.petState = jellyState;
    await machine.applyState(null);
    expect(machine.state.petState).toBeNull();
  });

  it('takes pushed states from the service', async () => {
    const { fake, machine } = setUp(cloudBinding);
    await machine.mount();
    fake.push({ ...jellyState, mood: 'grumpy' });
    await settle();
    expect(machine.state.petState?.mood).toBe('grumpy');
    expect(fake.stored.binding?.active_pet.name).toBe('米沃二号');
  });
});

describe('sign-in hand-over', () => {
  it('chooses the only pet: device id, pet_select, binding written, then the event, then chat and refresh', async () => {
    const { fake, machine } = setUp();
    await machine.mount();
    fake.calls.length = 0;
    fake.serviceState.current = jellyState;
    await machine.onPetsReady('tok', [jelly]);
    await settle();
    expect(names(fake.calls)).toEqual([
      'getDeviceId',
      'selectPet',
      'saveBinding',
      'emitBindingUpdated',
      'detectLocalLlms',
      'subscribePet',
      'readPetState',
      'saveBinding',
    ]);
    expect(fake.calls[1]).toEqual(['selectPet', 'tok', 'pet-jelly', 'device-1']);
    expect(JSON.stringify(fake.calls[2][1])).toBe(
      JSON.stringify({ token: 'tok', active_pet_id: 'pet-jelly', active_pet: jelly }),
    );
    // The event found the new binding in storage.
    expect(fake.calls[3][1]).toEqual({ token: 'tok', active_pet_id: 'pet-jelly', active_pet: jelly });
    expect(machine.state.view).toBe('chat');
    expect(machine.state.loginToken).toBe('tok');
    expect(machine.refreshRunning).toBe(true);
  });

  it('offers the select view when the automatic choice fails', async () => {
    const { fake, machine } = setUp();
    fake.failing.add('selectPet');
    await machine.onPetsReady('tok', [jelly]);
    expect(machine.state.view).toBe('select');
    expect(machine.state.loginPets).toEqual([jelly]);
    expect(fake.logs.map(([t]) => t)).toEqual(['[panel] auto-select pet failed:']);
    expect(fake.stored.binding).toBeNull();
  });

  it.each([[[]], [[jelly, octo]]])('shows the select view for %j pets without choosing', async (pets) => {
    const { fake, machine } = setUp();
    await machine.onPetsReady('tok', pets);
    expect(machine.state.view).toBe('select');
    expect(machine.state.loginPets).toEqual(pets);
    expect(names(fake.calls)).toEqual([]);
  });

  it('passes a pet list that is not a list back to the sign-in view', async () => {
    const { machine } = setUp();
    machine.state.view = 'qr';
    await expect(machine.onPetsReady('tok', 'ab' as never)).rejects.toThrow();
    expect(machine.state.view).toBe('qr');
  });

  it('"empty" leads to the adopt view; a pick adopts with the device id; the footer signs in afresh', async () => {
    const { fake, machine } = setUp();
    await machine.onAdoptRequired('tok2', [bubble], 'google');
    expect(machine.state).toMatchObject({ view: 'adopt', loginToken: 'tok2', loginPets: [bubble], loginMethod: 'google' });
    await machine.adoptChosen('tok2', bubble);
    expect(fake.calls.slice(0, 2)).toEqual([['getDeviceId'], ['adoptPet', 'tok2', 7, 'device-1']]);
    expect(fake.stored.binding).toEqual({ token: 'tok2', active_pet_id: 7, active_pet: bubble });
    expect(machine.state.view).toBe('chat');

    await machine.onAdoptRequired('tok3', [bubble], 'wechat');
    machine.restartLogin();
    expect(machine.state).toMatchObject({ view: 'qr', loginToken: null, loginPets: [] });
  });

  it('a failing pick leaves the picker as it was and passes the error on', async () => {
    const { fake, machine } = setUp();
    await machine.onAdoptRequired('tok', [bubble], 'wechat');
    fake.failing.add('adoptPet');
    await expect(machine.adoptChosen('tok', bubble)).rejects.toThrow('adoptPet failed');
    expect(machine.state.view).toBe('adopt');
    expect(fake.stored.binding).toBeNull();
  });

  it('an event that cannot be sent leaves the binding saved and held, and the view unchanged', async () => {
    const { fake, machine } = setUp();
    machine.state.view = 'select';
    fake.failing.add('emitBindingUpdated');
    await expect(machine.choosePet('tok', octo)).rejects.toThrow();
    expect(fake.stored.binding?.active_pet_id).toBe('pet-octo');
    expect(machine.state.binding?.active_pet_id).toBe('pet-octo');
    expect(machine.state.view).toBe('select');
    expect(machine.refreshRunning).toBe(false);
  });

  it('keeps the chat view when the subscribe after an activation fails', async () => {
    const { fake, machine } = setUp();
    fake.failing.add('subscribePet');
    await machine.activate('tok', jelly);
    expect(machine.state.view).toBe('chat');
    expect(fake.logs.map(([t]) => t)).toEqual(['[panel] activate binding failed:']);
  });

  it('two activations in a row emit twice but run one refresh timer', async () => {
    const { fake, machine } = setUp();
    fake.serviceState.current = jellyState;
    await machine.activate('tok', jelly);
    await machine.activate('tok', jelly);
    expect(names(fake.calls).filter((n) => n === 'emitBindingUpdated')).toHaveLength(2);
    fake.calls.length = 0;
    await vi.advanceTimersByTimeAsync(refreshPeriodMs);
    expect(names(fake.calls)).toEqual(['readPetState', 'saveBinding']);
  });
});

describe('the refresh', () => {
  it('first ticks 5000 ms after the start and reads the state of the bound pet', async () => {
    const { fake, machine } = setUp();
    machine.state.binding = cloudBinding;
    fake.serviceState.current = jellyState;
    machine.startRefresh();
    await vi.advanceTimersByTimeAsync(refreshPeriodMs - 1);
    expect(fake.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(names(fake.calls)).toEqual(['readPetState', 'saveBinding']);
    machine.teardown();
    await vi.advanceTimersByTimeAsync(refreshPeriodMs * 2);
    expect(fake.calls).toHaveLength(2);
  });

  it.each([
    ['no binding anywhere', null],
    ['a stored binding in adoption mode', adopterBinding],
  ])('does nothing with %s', async (_, stored) => {
    const { fake, machine } = setUp(stored);
    await machine.refresh();
    expect(names(fake.calls)).toEqual(['loadBinding']);
  });

  it('reads the stored binding when the panel holds none, and changes nothing on a failed read', async () => {
    const { fake, machine } = setUp(cloudBinding);
    await machine.refresh();
    expect(names(fake.calls)).toEqual(['loadBinding', 'readPetState']);
    expect(machine.state.petState).toBeNull();
  });

  it('subscribes once more when writing the binding fails, and swallows a second failure', async () => {
    const { fake, machine } = setUp();
    machine.state.binding = cloudBinding;
    fake.serviceState.current = jellyState;
    fake.failing.add('saveBinding');
    await machine.refresh();
    expect(names(fake.calls)).toEqual(['readPetState', 'saveBinding', 'subscribePet', 'readPetState', 'saveBinding']);
    expect(fake.calls[2]).toEqual(['subscribePet', 'tok', 'pet-jelly']);
  });
});

describe('unbinding and adoption mode', () => {
  it('in adoption mode goes back to the cloud endpoint after clearing, and starts a fresh sign-in', async () => {
    const { fake, machine } = setUp(adopterBinding);
    fake.serviceState.current = jellyState;
    await machine.mount();
    machine.state.localLlms = ['claude'];
    machine.state.loginToken = 'old';
    fake.calls.length = 0;
    await machine.unbind();
    expect(fake.calls).toEqual([['clearBinding'], ['setEndpoint', 'https://cloud.test/mcp']]);
    expect(machine.state).toMatchObject({
      view: 'qr',
      binding: null,
      petState: null,
      localLlms: [],
      loginToken: null,
      loginPets: [],
    });
    expect(machine.refreshRunning).toBe(false);
  });

  it('in cloud mode leaves the endpoint alone and emits nothing', async () => {
    const { fake, machine } = setUp(cloudBinding);
    await machine.mount();
    fake.calls.length = 0;
    await machine.unbind();
    expect(names(fake.calls)).toEqual(['clearBinding']);
  });

  it('the banner opens the adoption view, "返回" goes back, and a connected local service stops the refresh', async () => {
    const { fake, machine } = setUp(cloudBinding);
    fake.runners.answer = ['codex'];
    await machine.mount();
    await settle();
    machine.openAdoption();
    expect(machine.state.view).toBe('adopter');
    expect(showUpgradeBanner(machine.state)).toBe(false);
    machine.cancelAdoption();
    expect(showUpgradeBanner(machine.state)).toBe(true);
    machine.openAdoption();
    fake.calls.length = 0;
    machine.onAdopted(adopterBinding, jellyState);
    expect(machine.state).toMatchObject({ view: 'chat', binding: adopterBinding, petState: jellyState, localLlms: [] });
    expect(machine.refreshRunning).toBe(false);
    expect(fake.calls).toEqual([]);
  });

  it('a failed runner detection keeps the banner hidden', async () => {
    const { fake, machine } = setUp(cloudBinding);
    fake.runners.answer = new Error('detect failed');
    await machine.mount();
    await settle();
    expect(machine.state.localLlms).toEqual([]);
    expect(showUpgradeBanner(machine.state)).toBe(false);
    expect(fake.logs).toEqual([]);
  });
});
