// One showing of the chat view: the conversation on screen, the line being typed, and the exchanges with the pet
// service. The state object is the view's reactive state, changed in place here; tests hand in a plain one.

import type { Binding, PetId } from '$lib/service/records';
import { appendHistory, boundedEntryText, chatEntryLimit, saveHistory, type ChatMessage } from './chatHistory';

/** What the pet's reply reads when the service could not be asked or failed to answer. */
export const chatFailureText = '（宠物暂时无法回复）';

export interface ChatState {
  /**
   * Entries are appended and replaced, never removed; the list is not cut in memory, but each entry's text is
   * bounded as it comes in (see `boundedEntryText`).
   */
  conversation: ChatMessage[];
  input: string;
  /** True from the moment a line is sent until its exchange has ended. */
  busy: boolean;
}

export interface ChatServices {
  chatWithPet(token: string, petId: PetId, chatSessionId: string, message: string): AsyncIterable<string>;
  interactWithPet(token: string, petId: PetId, type: string): Promise<void>;
  /** The binding in storage now; read when an exchange ends after its view is gone. */
  storedBinding(): Promise<Binding | null>;
  /** Brings the newest entry into sight a moment later, if the list is still on screen. */
  scrollToBottom(): void;
  /** Writes a failure to the page console, after its text. */
  logError(text: string, error: unknown): void;
}

/** What the page console says before the error when an exchange could not be stored. */
export const historyNotSavedText = '[panel] chat history not saved:';

export class ChatSession {
  private shown = true;

  constructor(
    private readonly state: ChatState,
    /** The binding that the view is handed now; it follows the panel's changes. */
    private readonly binding: () => Binding,
    private readonly chatSessionId: string,
    private readonly services: ChatServices,
  ) {}

  /** Whether the send button may be pressed: something to send and no exchange under way. */
  get canSend(): boolean {
    return !this.state.busy && this.state.input.trim() !== '';
  }

  /** The view is gone; an exchange under way runs on to its end and is then stored as a late one. */
  leave(): void {
    this.shown = false;
  }

  /**
   * Sends the typed line and shows the reply as it comes. At most one exchange runs at a time. Any failure of the
   * service turns the reply into the failure text. The line and the reply are taken in bounded: once the reply
   * is longer than the conversation takes in, it is cut, the cut said in its text, and the rest is not read. At
   * the end the conversation is stored under the pet it was held with.
   */
  async sendChatLine(): Promise<void> {
    const line = this.state.input.trim();
    if (line === '' || this.state.busy) return;
    const { token, active_pet_id: petId } = this.binding();

    this.state.input = '';
    const userEntry: ChatMessage = { role: 'user', text: boundedEntryText(line) };
    this.state.conversation.push(userEntry);
    this.state.busy = true;
    this.services.scrollToBottom();

    const replyAt = this.state.conversation.push({ role: 'pet', text: '' }) - 1;
    let reply = '';
    try {
      for await (const text of this.services.chatWithPet(token, petId, this.chatSessionId, line)) {
        const joined = reply + text;
        reply = boundedEntryText(joined);
        this.state.conversation[replyAt] = { role: 'pet', text: reply };
        this.services.scrollToBottom();
        if (joined.length > chatEntryLimit) break;
      }
    } catch {
      reply = chatFailureText;
      this.state.conversation[replyAt] = { role: 'pet', text: reply };
    }

    this.state.busy = false;
    await this.store(petId, [userEntry, { role: 'pet', text: reply }]);
  }

  /** One poke per call, beside anything else under way; nothing is shown, whatever the outcome. */
  pokePet(): void {
    const { token, active_pet_id: petId } = this.binding();
    void Promise.resolve()
      .then(() => this.services.interactWithPet(token, petId, 'poke'))
      .catch(() => undefined);
  }

  private async store(petId: PetId, exchange: ChatMessage[]): Promise<void> {
    try {
      if (this.shown && this.binding().active_pet_id === petId) {
        saveHistory(petId, this.state.conversation);
        return;
      }
      // A late exchange: its view is gone, or the view now shows another pet. It goes under the pet it was made
      // with, after whatever that pet's history holds by now, and nowhere without a binding.
      if ((await this.services.storedBinding()) === null) return;
      appendHistory(petId, exchange);
    } catch (error) {
      // A storage that refuses the write loses this save only; the exchange stays on screen, and the console
      // says why it was not kept.
      this.services.logError(historyNotSavedText, error);
    }
  }
}
