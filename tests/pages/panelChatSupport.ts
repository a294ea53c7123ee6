// Fakes for the chat view's modules: a binding, and a pet service whose chat answers the test settles by hand.
// The web storage of the histories is the pages' one fake, `MemoryStorage`.

import type { ChatServices } from '$lib/panel/chat/chatExchange';
import type { ScrollBox } from '$lib/panel/chat/endFollower';
import type { Binding, PetId } from '$lib/service/records';

export function bindingFor(petId: PetId, extra: Partial<Binding> = {}): Binding {
  return {
    token: 'tok-1',
    active_pet_id: petId,
    active_pet: { id: petId, name: '水母', appearance: { emoji: '🪼' } },
    ...extra,
  };
}

/** One `pet_chat` call: the test answers it with texts, or fails it. */
export interface PendingChat {
  args: [string, PetId, string, string];
  answer(texts: string[]): void;
  fail(error: unknown): void;
}

export function fakeServices(stored: () => Binding | null = () => null) {
  const chats: PendingChat[] = [];
  const pokes: [string, PetId, string][] = [];
  let scrolls = 0;
  const logged: [string, unknown][] = [];
  let pokeFailure: unknown;
  const services: ChatServices = {
    chatWithPet(token, petId, sessionId, message) {
      let settle!: { answer: (texts: string[]) => void; fail: (error: unknown) => void };
      const answered = new Promise<string[]>((resolve, reject) => (settle = { answer: resolve, fail: reject }));
      chats.push({ args: [token, petId, sessionId, message], ...settle });
      return (async function* () {
        yield* await answered;
      })();
    },
    async interactWithPet(token, petId, type) {
      pokes.push([token, petId, type]);
      if (pokeFailure !== undefined) throw pokeFailure;
    },
    async storedBinding() {
      return stored();
    },
    scrollToBottom() {
      scrolls += 1;
    },
    logError(text, error) {
      logged.push([text, error]);
    },
  };
  return {
    services,
    chats,
    pokes,
    scrolls: () => scrolls,
    /** What the view wrote to the page console, text and error. */
    logged,
    failPokes(error: unknown) {
      pokeFailure = error;
    },
  };
}

/** Lets every promise that is ready run. */
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/** A list as an element scrolls it: the scroll position is clamped to the content below the visible height. */
export function scrollList(scrollHeight: number, clientHeight: number, top = 0) {
  let scrollTop = top;
  const box = {
    scrollHeight,
    clientHeight,
    get scrollTop() {
      return scrollTop;
    },
    set scrollTop(value: number) {
      scrollTop = Math.max(0, Math.min(value, box.scrollHeight - box.clientHeight));
    },
  } satisfies ScrollBox;
  return box;
}
