// Answers of the pet service nested deeper than any of its records needs (64 levels) are failed reads, refused
// where they enter the page, before they are parsed: a state nested a hundred thousand levels deep would otherwise
// cost the page's single thread seconds at every read. The depth counts every list and object of the text.

import { expect, it } from 'vitest';
import { rpcMessages } from '../fixture';
import { failureOf, useServiceFixture } from './serviceHarness';

const { fixture, service } = useServiceFixture();

const tooDeep = 'answer nested deeper than 64 levels';

/** Lists one inside the other, `levels` deep. */
const lists = (levels: number) => '['.repeat(levels) + ']'.repeat(levels);

const methods = () => rpcMessages(fixture.mcpRequests).map((m) => m.method);

it('reads a state nested 64 deep, fails the read of one nested 65 or 100 000 deep, and reads the sane state again', async () => {
  await service.subscribePet('t', 'pet-jelly');
  fixture.configure({ stateNesting: { member: 'viewer_role', depth: 64 } });
  const deepest = await service.readPetState();
  expect(deepest).toMatchObject({ id: 'pet-jelly', viewer_role: expect.any(Array) });

  for (const depth of [65, 100_000]) {
    fixture.configure({ stateNesting: { member: 'viewer_role', depth } });
    await expect(service.readPetState()).resolves.toBeNull();
  }
  fixture.configure({ stateNesting: null });
  fixture.world.patchPetState('pet-jelly', { message: '我又好了' });
  await expect(service.readPetState()).resolves.toMatchObject({ id: 'pet-jelly', message: '我又好了' });
  // A deep answer says nothing about the session: the client kept the one it had.
  expect(methods().filter((m) => m === 'initialize')).toHaveLength(1);
});

it('fails a tool answer whose JSON text nests deeper than 64 levels, and takes one 64 deep', async () => {
  const answer = (levels: number) => ({
    kind: 'result' as const,
    result: { content: [{ type: 'text', text: `{"scene_id":"s","qr_image_url":${lists(levels)}}` }] },
  });
  fixture.scriptNext('auth_qr_create', answer(63));
  await expect(service.authQrCreate()).resolves.toMatchObject({ scene_id: 's' });

  for (const levels of [64, 99_999]) {
    fixture.scriptNext('auth_qr_create', answer(levels));
    const error = await failureOf(service.authQrCreate());
    expect(error).toBeInstanceOf(SyntaxError);
    expect(error.message).toBe(tooDeep);
  }
});

it('fails an HTTP answer nested deeper than 64 levels before the protocol client reads it, as JSON or as an event stream', async () => {
  // The envelope takes three levels: the message, its result and the structured content.
  const message = (levels: number) =>
    `{"jsonrpc":"2.0","id":{{id}},"result":{"content":[],"structuredContent":{"deep":${lists(levels)}}}}`;
  const json = (levels: number) => ({ kind: 'http' as const, status: 200, contentType: 'application/json', body: message(levels) });
  const stream = (levels: number) => ({
    kind: 'http' as const,
    status: 200,
    contentType: 'text/event-stream',
    body: `event: message\ndata: ${message(levels)}\n\n`,
  });
  await service.selectPet('t', 'pet-jelly', 'd');
  for (const reply of [json, stream]) {
    fixture.scriptNext('pet_select', reply(61));
    await expect(service.selectPet('t', 'pet-jelly', 'd')).resolves.toBeUndefined();
    for (const levels of [62, 100_000]) {
      fixture.scriptNext('pet_select', reply(levels));
      expect(await failureOf(service.selectPet('t', 'pet-jelly', 'd'))).toBe(tooDeep);
    }
  }
  // Nothing was repeated on a new session, and the client still works.
  expect(methods().filter((m) => m === 'initialize')).toHaveLength(1);
  await expect(service.selectPet('t', 'pet-jelly', 'd')).resolves.toBeUndefined();
});
