// How the client reads the service's answers: tool results, chat replies, the pet state and broken answers.

import { expect, it } from 'vitest';
import { malformed, petStateUri, type Behaviour } from '../fixture';
import { collect, failureOf, useServiceFixture } from './serviceHarness';

const { fixture, service } = useServiceFixture();

it('treats a tool answer marked as an error like any other answer', async () => {
  const refusal: Behaviour = { kind: 'isError', text: 'token expired' };
  fixture.scriptNext('pet_select', refusal);
  fixture.scriptNext('auth_qr_poll', refusal);
  fixture.scriptNext('pet_chat', refusal);

  await expect(service.selectPet('t', 'pet-jelly', 'd')).resolves.toBeUndefined();
  const error = await failureOf(service.authQrPoll('scene-1'));
  expect(error).toBeInstanceOf(SyntaxError);
  expect(await collect(service.chatWithPet('t', 'pet-jelly', 'c', 'hi'))).toEqual(['token expired']);
});

it('takes the chat reply from each of the forms a service uses', async () => {
  const cases: Array<[Record<string, unknown>, string[]]> = [
    [
      {
        content: [{ type: 'text', text: 'joined' }],
        structuredContent: { messages: [{ type: 'text', text: 'one' }, { type: 'text', text: 'two' }] },
      },
      ['one', 'two'],
    ],
    [{ content: [{ type: 'text', text: '[{"type":"text","text":"a"},{"type":"text","text":"b"}]' }] }, ['a', 'b']],
    [{ content: [{ type: 'text', text: '{"messages":[{"type":"text","text":"m"}]}' }] }, ['m']],
    [{ content: [{ type: 'text', text: 'plain words' }] }, ['plain words']],
    [{ content: [{ type: 'text', text: 'x' }, { type: 'text', text: 'y' }] }, ['x', 'y']],
    [{ content: [{ type: 'image', data: 'AAAA', mimeType: 'image/png' }] }, []],
    [{ content: [] }, []],
  ];
  for (const [result, texts] of cases) {
    fixture.scriptNext('pet_chat', { kind: 'result', result });
    expect(await collect(service.chatWithPet('t', 'pet-jelly', 'c', 'hi'))).toEqual(texts);
  }
});

it("reads the fixture's own chat answers in all three forms", async () => {
  for (const chatForm of ['structured', 'json', 'plain'] as const) {
    fixture.configure({ chatForm });
    const texts = await collect(service.chatWithPet('t', 'pet-jelly', 'c', '你好'));
    expect(texts.join('')).toBe('嗯嗯！米沃听到你说「你好」');
  }
});

it('decodes the JSON of the first text of a tool answer', async () => {
  fixture.scriptNext('auth_qr_create', {
    kind: 'result',
    result: { content: [{ type: 'image', data: 'AAAA', mimeType: 'image/png' }, { type: 'text', text: '{}' }] },
  });
  await expect(service.authQrCreate()).resolves.toEqual({});

  for (const content of [[], [{ type: 'text', text: '' }]]) {
    fixture.scriptNext('auth_qr_create', { kind: 'result', result: { content } });
    const error = await failureOf(service.authQrCreate());
    expect(error).toBeInstanceOf(Error);
    expect(error.message).toBe('missing tool result content');
  }
});

it('fails a request whose answer breaks the protocol', async () => {
  fixture.scriptNext('auth_qr_create', malformed.textPlain);
  const wrongType = await failureOf(service.authQrCreate());
  expect(wrongType.message).toBe('Streamable HTTP error: Unexpected content type: text/plain');
  expect(wrongType.code).toBe(-1);

  fixture.scriptNext('auth_qr_create', malformed.extraMember);
  expect((await failureOf(service.authQrCreate())).message).toContain('extra');

  fixture.scriptNext('auth_qr_create', malformed.badToolResult);
  expect((await failureOf(service.authQrCreate())).message).toContain('content');

  fixture.scriptNext('auth_qr_create', malformed.serverError);
  const serverError = await failureOf(service.authQrCreate());
  expect(serverError.message).toBe('Streamable HTTP error: Error POSTing to endpoint: internal error');
  expect(serverError.code).toBe(500);

  // The client is still usable afterwards.
  await expect(service.authQrCreate()).resolves.toMatchObject({ scene_id: expect.any(String) });
});

it('reads the pet state, and gives null for every answer that holds none', async () => {
  await service.subscribePet('t', 'pet-jelly');
  await expect(service.readPetState()).resolves.toMatchObject({ id: 'pet-jelly', name: '米沃', activity: 'idle' });

  const item = { uri: petStateUri, mimeType: 'application/json' };
  const empty: Array<Record<string, unknown>> = [
    { contents: [] },
    { contents: [{ ...item, blob: 'e30=' }] },
    { contents: [{ ...item, text: 'not json' }] },
    { contents: [{ ...item, text: 'null' }] },
  ];
  for (const result of empty) {
    fixture.scriptNext('resources/read', { kind: 'result', result });
    await expect(service.readPetState()).resolves.toBeNull();
  }
  fixture.scriptNext('resources/read', { kind: 'rpcError', code: -32002, message: 'Resource not found' });
  await expect(service.readPetState()).resolves.toBeNull();
});
