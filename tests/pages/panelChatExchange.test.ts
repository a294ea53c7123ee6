import { describe, expect, it } from 'vitest';
import { loadHistory, saveHistory, setHistoryStorage } from '$lib/panel/chat/chatHistory';
import { ChatSession, chatFailureText, type ChatState } from '$lib/panel/chat/chatExchange';
import { avatarEmoji, avatarUrl, petName } from '$lib/panel/chat/chatLook';
import type { Binding, PetState } from '$lib/service/records';
import { useMemoryStorage } from './memoryStorage';
import { bindingFor, fakeServices, settle } from './panelChatSupport';

const storage = useMemoryStorage(setHistoryStorage);

function mount(petId: string | number = 'pet-jelly', stored: () => Binding | null = () => bindingFor(petId)) {
  let binding = bindingFor(petId);
  const state: ChatState = { conversation: loadHistory(petId), input: '', busy: false };
  const fake = fakeServices(stored);
  const session = new ChatSession(state, () => binding, 'chat-session-1', fake.services);
  return { state, session, ...fake, rebind: (next: Binding) => (binding = next) };
}

describe('sending a chat line', () => {
  it('sends the trimmed line, shows an empty reply while busy, then the texts joined', async () => {
    const view = mount();
    view.state.input = '  你好\n呀 ';
    const sent = view.session.sendChatLine();
    expect(view.state.input).toBe('');
    expect(view.state.busy).toBe(true);
    expect(view.session.canSend).toBe(false);
    expect(view.state.conversation).toEqual([
      { role: 'user', text: '你好\n呀' },
      { role: 'pet', text: '' },
    ]);
    await settle();
    expect(view.chats.map((c) => c.args)).toEqual([['tok-1', 'pet-jelly', 'chat-session-1', '你好\n呀']]);
    expect(storage.items.size).toBe(0);

    view.chats[0].answer(['嗯嗯！', '听到了']);
    await sent;
    expect(view.state.busy).toBe(false);
    expect(view.state.conversation[1]).toEqual({ role: 'pet', text: '嗯嗯！听到了' });
    expect(storage.json('mivo_chat_pet-jelly')).toEqual(view.state.conversation);
    // After the line, and after each of the two texts.
    expect(view.scrolls()).toBe(3);
  });

  it.each([['', ''], ['white space only', ' \n\t ']])('with %s sends nothing and changes nothing', async (_w, input) => {
    const view = mount();
    view.state.input = input;
    expect(view.session.canSend).toBe(false);
    await view.session.sendChatLine();
    expect(view.state).toEqual({ conversation: [], input, busy: false });
    expect(view.chats).toHaveLength(0);
  });

  it('runs one exchange at a time', async () => {
    const view = mount();
    view.state.input = 'one';
    const first = view.session.sendChatLine();
    view.state.input = 'two';
    await view.session.sendChatLine();
    expect(view.state.input).toBe('two');
    await settle();
    expect(view.chats).toHaveLength(1);
    view.chats[0].answer(['ok']);
    await first;
    expect(view.state.conversation).toHaveLength(2);
  });

  it('turns any failure into the failure text and saves it so', async () => {
    const view = mount();
    view.state.input = 'hi';
    const sent = view.session.sendChatLine();
    await settle();
    const scrollsBefore = view.scrolls();
    view.chats[0].fail(new Error('Streamable HTTP error: Error POSTing to endpoint: busy'));
    await sent;
    expect(view.state.conversation[1]).toEqual({ role: 'pet', text: chatFailureText });
    expect(view.scrolls()).toBe(scrollsBefore);
    expect(loadHistory('pet-jelly')).toEqual([
      { role: 'user', text: 'hi' },
      { role: 'pet', text: '（宠物暂时无法回复）' },
    ]);
  });

  it('keeps a reply of no texts as an empty entry, saved empty', async () => {
    const view = mount();
    view.state.input = 'hi';
    const sent = view.session.sendChatLine();
    await settle();
    view.chats[0].answer([]);
    await sent;
    expect(loadHistory('pet-jelly')).toEqual([
      { role: 'user', text: 'hi' },
      { role: 'pet', text: '' },
    ]);
  });

  it('ends the exchange normally when the storage refuses the write', async () => {
    const view = mount();
    storage.refusingWrites = true;
    view.state.input = 'hi';
    const sent = view.session.sendChatLine();
    await settle();
    view.chats[0].answer(['ok']);
    await expect(sent).resolves.toBeUndefined();
    expect(view.state.busy).toBe(false);
    expect(view.state.conversation).toHaveLength(2);
    expect(storage.items.size).toBe(0);
  });

  it('replaces a stored value that is not JSON with the first exchange', async () => {
    storage.items.set('mivo_chat_pet-jelly', 'not json');
    const view = mount();
    expect(view.state.conversation).toEqual([]);
    view.state.input = 'hi';
    const sent = view.session.sendChatLine();
    await settle();
    view.chats[0].answer(['ok']);
    await sent;
    expect(storage.json('mivo_chat_pet-jelly')).toHaveLength(2);
  });

  it('shows all 120 entries of 60 exchanges and stores the last 100', async () => {
    const view = mount(7);
    for (let i = 1; i <= 60; i++) {
      view.state.input = `line ${i}`;
      const sent = view.session.sendChatLine();
      await settle();
      view.chats[i - 1].answer([`reply ${i}`]);
      await sent;
    }
    expect(view.state.conversation).toHaveLength(120);
    const stored = storage.json('mivo_chat_7') as unknown[];
    expect(stored).toHaveLength(100);
    expect(stored[0]).toEqual({ role: 'user', text: 'line 11' });
    expect(mount(7).state.conversation).toHaveLength(100);
  });
});

describe('an exchange that ends after its view is gone', () => {
  async function lateExchange(stored: () => Binding | null, meanwhile: () => void = () => {}) {
    saveHistory('pet-jelly', [{ role: 'user', text: 'old' }]);
    const view = mount('pet-jelly', stored);
    view.state.input = 'late line';
    const sent = view.session.sendChatLine();
    await settle();
    view.session.leave();
    meanwhile();
    view.chats[0].answer(['late reply']);
    await sent;
  }

  it('is added under the pet it was made with, after what a newer view saved', async () => {
    await lateExchange(
      () => bindingFor('pet-other'),
      () => {
        saveHistory('pet-jelly', [{ role: 'user', text: 'old' }, { role: 'user', text: 'newer view' }]);
        saveHistory('pet-other', [{ role: 'user', text: 'other pet' }]);
      },
    );
    expect(loadHistory('pet-jelly')).toEqual([
      { role: 'user', text: 'old' },
      { role: 'user', text: 'newer view' },
      { role: 'user', text: 'late line' },
      { role: 'pet', text: 'late reply' },
    ]);
    expect(loadHistory('pet-other')).toEqual([{ role: 'user', text: 'other pet' }]);
  });

  it('is not saved when no binding is left', async () => {
    await lateExchange(() => null);
    expect(loadHistory('pet-jelly')).toEqual([{ role: 'user', text: 'old' }]);
  });

  it('never lands under another pet that the view was handed meanwhile', async () => {
    const view = mount('pet-jelly');
    view.state.input = 'hi';
    const sent = view.session.sendChatLine();
    await settle();
    view.rebind(bindingFor('pet-star'));
    view.chats[0].answer(['ok']);
    await sent;
    expect(storage.items.has('mivo_chat_pet-star')).toBe(false);
    expect(loadHistory('pet-jelly')).toHaveLength(2);
  });
});

describe('poking', () => {
  it('sends one poke per click, beside a chat line under way, and shows nothing', async () => {
    const view = mount();
    view.state.input = 'hi';
    void view.session.sendChatLine();
    view.failPokes(new Error('down'));
    for (let i = 0; i < 3; i++) view.session.pokePet();
    await settle();
    expect(view.pokes).toEqual(Array(3).fill(['tok-1', 'pet-jelly', 'poke']));
    expect(view.state.conversation).toHaveLength(2);
    expect(view.scrolls()).toBe(1);
  });

  it('uses the binding current at the click', async () => {
    const view = mount();
    view.rebind(bindingFor('pet-jelly', { token: 'tok-2' }));
    view.session.pokePet();
    await settle();
    expect(view.pokes).toEqual([['tok-2', 'pet-jelly', 'poke']]);
  });
});

describe('how the pet looks in the chat', () => {
  const binding = bindingFor('pet-jelly', {
    active_pet: { id: 'pet-jelly', name: '绑定名', appearance: { icon_url: 'https://x/bound.png', emoji: '🪼' } },
  });
  const state = (appearance: PetState['appearance'], name?: string): PetState => ({ id: 'pet-jelly', name, appearance });

  it.each([
    ['a state with an image', state({ icon_url: 'https://x/state.png', emoji: '🐙' }), 'https://x/state.png', '🐙'],
    ['a state without one', state({ emoji: '🐙' }), 'https://x/bound.png', '🐙'],
    ['a state with a null one', state({ icon_url: null as unknown as string }), 'https://x/bound.png', '🪼'],
    ['a state with an empty one', state({ icon_url: '' }), '', '🪼'],
    ['no state', null, 'https://x/bound.png', '🪼'],
  ])('with %s', (_what, petState, url, emoji) => {
    expect(avatarUrl(petState, binding)).toBe(url);
    expect(avatarEmoji(petState, binding)).toBe(emoji);
  });

  it('falls back to the paw without any emoji, and takes the state’s name first', () => {
    const bare = bindingFor('p', { active_pet: { id: 'p', name: '绑定名', appearance: {} } });
    expect(avatarUrl(null, bare)).toBeUndefined();
    expect(avatarEmoji(state({}), bare)).toBe('🐾');
    expect(petName(state({}, '状态名'), bare)).toBe('状态名');
    expect(petName(state({}), bare)).toBe('绑定名');
  });
});
