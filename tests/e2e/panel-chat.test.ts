// Chatting with the bound pet in the real panel: a sign-in through the fixture cloud service leads to the chat
// view, lines typed with real keys reach `pet_chat` trimmed and the replies show, a poke reaches `pet_interact`
// and the pet window follows, a failing call gives the failure text, and a restart on the same home shows the
// stored conversation.

import { describe, expect, it } from 'vitest';

import { key, typeText, useCloud, useDesktop, useDrivenApp, waitFor, waitForGroupEnd } from './harness';
import { lookOverBoth, PanelWindow, toolCalls, waitForToolCalls } from './panel-support/panelViews';

const uuidV4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const historyKey = 'mivo_chat_pet-jelly';

const cloud = useCloud();
const desktop = useDesktop('panel-chat', { width: 1280, height: 800, rootColor: '#1d232a' });
// A first start: the pet page places its window itself, which would undo a move made sooner.
const driven = useDrivenApp(desktop, {}, { ready: 'placed' });
const panel = new PanelWindow(desktop, driven);

const bubbles = () => panel.texts('.chat .row .bubble');

/** Waits until the conversation holds `count` entries and no exchange is under way any more. */
async function waitForReply(what: string, count: number): Promise<string[]> {
  return waitFor(what, async () => {
    const idle = await panel.exec<boolean>('return !document.querySelector(".chat textarea").disabled;');
    const texts = await bubbles();
    if (!idle || texts.length !== count) throw new Error(`idle ${idle}: ${JSON.stringify(texts)}`);
    return texts;
  });
}

/** Types into the chat's text field with real keys, then presses the keys given. */
async function sendTyped(text: string, ...keys: string[]): Promise<void> {
  await panel.focusOn('.chat textarea');
  const typed = await panel.exec<string>('return document.querySelector(".chat textarea").value;');
  await typeText(desktop, text);
  await waitFor('the typed text in the field', async () => {
    const value = await panel.exec<string>('return document.querySelector(".chat textarea").value;');
    if (value !== typed + text) throw new Error(JSON.stringify(value));
    return true;
  });
  if (keys.length > 0) await key(desktop, ...keys);
}

describe('the chat view', () => {
  it('follows a finished sign-in with one pet, greeting the user with an empty conversation', async () => {
    await panel.open();
    await panel.waitForText('.chat .hello', '和你的宠物打个招呼吧～', 20_000);
    expect(await panel.texts('.chat .header .name')).toEqual(['米沃']);
    expect(await panel.texts('.chat .header .emoji')).toEqual(['🪼']);
    await lookOverBoth(desktop, 'chat-empty');
  });

  it('sends a typed line with Enter, trimmed, and shows the reply', async () => {
    await sendTyped('   hello mivo  ', 'Return');
    const [chat] = await waitForToolCalls(cloud, 'pet_chat');
    expect(chat.arguments).toEqual({
      token: 'fixture-token',
      pet_id: 'pet-jelly',
      session_id: expect.stringMatching(uuidV4),
      message: 'hello mivo',
    });
    expect(await waitForReply('the reply', 2)).toEqual(['hello mivo', '嗯嗯！米沃听到你说「hello mivo」']);
    expect(await panel.exec('return document.querySelector(".chat textarea").value')).toBe('');
    expect(await panel.texts('.chat .hello')).toEqual([]);
    expect(await panel.exec('return document.querySelectorAll(".chat .row.pet .emoji").length')).toBe(1);
  });

  it('breaks the line with Shift+Enter and keeps the break in what is sent', async () => {
    await sendTyped('one', 'shift+Return');
    await typeText(desktop, 'two');
    expect(toolCalls(cloud, 'pet_chat')).toHaveLength(1);
    // The reply comes late enough that a slow read of the page still sees the wait.
    cloud.scriptNext('pet_chat', { kind: 'default', delayMs: 4000 });
    await key(desktop, 'Return');
    const calls = await waitForToolCalls(cloud, 'pet_chat', 2);
    // While the reply is awaited: an empty pet bubble with the blinking cursor, and the input row disabled.
    expect(
      await panel.exec(
        `const cursor = document.querySelector('.chat .row.pet:last-child .cursor');
         return [cursor && cursor.textContent, cursor && getComputedStyle(cursor).animationDuration,
                 document.querySelector('.chat textarea').disabled, document.querySelector('.chat .send').disabled];`,
      ),
    ).toEqual(['▋', '1s', true, true]);
    expect(calls[1].arguments.message).toBe('one\ntwo');
    expect(calls[1].arguments.session_id).toBe(calls[0].arguments.session_id);
    expect((await waitForReply('the second reply', 4))[2]).toBe('one\ntwo');
    await lookOverBoth(desktop, 'chat-conversation');
  });

  it('pokes the pet once per click, and the pet window shows it poked', async () => {
    for (let i = 0; i < 2; i++) await panel.clickOn('.chat .poke');
    const pokes = await waitForToolCalls(cloud, 'pet_interact', 2);
    expect(pokes.map((p) => p.arguments)).toEqual(
      Array(2).fill({ token: 'fixture-token', pet_id: 'pet-jelly', type: 'poke' }),
    );
    expect(await bubbles()).toHaveLength(4);
    // The pet window reads the pet's state again at its next refresh.
    await waitFor(
      'the pet window to show the poked pet',
      async () => {
        const text = await driven.pages.exec<string>('pet', 'return document.body.textContent;');
        if (!text.includes('哎呀，被戳了一下！')) throw new Error(text.trim().slice(0, 200));
        return true;
      },
      { timeoutMs: 15_000 },
    );
  });

  it('shows the failure text as the reply when the service fails the call, and stores it so', async () => {
    cloud.scriptNext('pet_chat', { kind: 'rpcError', code: -32603, message: 'the pet is asleep' });
    await sendTyped('are you there', 'Return');
    expect((await waitForReply('the failure text', 6)).slice(4)).toEqual(['are you there', '（宠物暂时无法回复）']);
    const stored = await panel.exec<string>('return localStorage.getItem(arguments[0]);', historyKey);
    expect(JSON.parse(stored)).toEqual([
      { role: 'user', text: 'hello mivo' },
      { role: 'pet', text: '嗯嗯！米沃听到你说「hello mivo」' },
      { role: 'user', text: 'one\ntwo' },
      { role: 'pet', text: '嗯嗯！米沃听到你说「one\ntwo」' },
      { role: 'user', text: 'are you there' },
      { role: 'pet', text: '（宠物暂时无法回复）' },
    ]);
  });

  it('shows the stored conversation after a restart on the same home, in a new chat session', async () => {
    const before = (await bubbles()).length;
    const firstSession = toolCalls(cloud, 'pet_chat')[0].arguments.session_id;
    // Quit as a user does, so that the web engine writes the storage out as it ends.
    const home = driven.app.home;
    await panel.clickOn('.quit-btn');
    expect(await driven.app.waitExit()).toEqual({ code: 0, signal: null });
    await waitForGroupEnd(driven.app.pid);
    await driven.stop();
    cloud.clearRequests();

    await driven.start({ home });
    await panel.open();
    await panel.waitForTexts('the stored conversation', '.chat .row .bubble', (t) => t.length === before);
    expect((await bubbles())[5]).toBe('（宠物暂时无法回复）');
    expect(toolCalls(cloud, 'auth_qr_create')).toEqual([]);

    await sendTyped('back again', 'Return');
    const [chat] = await waitForToolCalls(cloud, 'pet_chat');
    expect(chat.arguments.session_id).toMatch(uuidV4);
    expect(chat.arguments.session_id).not.toBe(firstSession);

    // The conversation is now taller than its list, which follows the newest entry down.
    await waitForReply('the reply after the restart', before + 2);
    await waitFor('the list scrolled to its end', async () => {
      const [top, height, full] = await panel.exec<number[]>(
        `const list = document.querySelector('.chat .messages');
         return [list.scrollTop, list.clientHeight, list.scrollHeight];`,
      );
      if (full <= height || top + height < full - 1) throw new Error(`top ${top}, height ${height} of ${full}`);
      return true;
    });
  });
});
