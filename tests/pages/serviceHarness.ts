// Test helpers for the pet-service client: an HTTP fetch with the shell's contract built on node's fetch, with
// the shell's scope refusal, a fresh copy of the client module per test (each page has its own copy), and the
// set-up that the client's test files share: one fixture pet service per file and a fresh client per test.

import { afterAll, afterEach, beforeAll, beforeEach, vi } from 'vitest';
import type { HttpFetch } from '$lib/service/nativeFetch';
import { startFixture, type FixturePetService } from '../fixture';
import { live } from '../support/live';

export interface FetchCall {
  url: string;
  method: string;
  /** The headers as the transport gave them, before node's fetch adds its own. */
  headers: Record<string, string>;
  body: unknown;
}

export type LoopbackFetch = HttpFetch & { calls: FetchCall[] };

/**
 * Node's fetch held to the shell's contract: it passes method, headers, body and signal, refuses URLs outside the
 * scope before sending anything, and rejects with a bare error text.
 */
export function loopbackFetch(allow: (url: string) => boolean = (url) => url.startsWith('http://127.0.0.1:')): LoopbackFetch {
  const calls: FetchCall[] = [];
  const fetcher = async (url: string, init?: RequestInit): Promise<Response> => {
    calls.push({
      url,
      method: init?.method ?? 'GET',
      headers: Object.fromEntries(new Headers(init?.headers).entries()),
      body: init?.body,
    });
    if (!allow(url)) throw `url not allowed on the configured scope: ${url}`;
    try {
      return await fetch(url, { method: init?.method, headers: init?.headers, body: init?.body, signal: init?.signal });
    } catch (error) {
      const cause = (error as { cause?: { message?: string } }).cause?.message;
      throw cause ?? (error instanceof Error ? error.message : String(error));
    }
  };
  return Object.assign(fetcher, { calls });
}

export type PetServiceModule = typeof import('$lib/service/petService');

/** A fresh copy of the client module (as a newly loaded page has), speaking through `fetcher` to `endpoint`. */
export async function freshPetService(fetcher: HttpFetch, endpoint?: string): Promise<PetServiceModule> {
  vi.resetModules();
  const { setHttpFetch } = await import('$lib/service/nativeFetch');
  setHttpFetch(fetcher);
  const service = await import('$lib/service/petService');
  if (endpoint) await service.setEndpoint(endpoint);
  return service;
}

/** The failure of a promise that must fail. */
export async function failureOf(promise: Promise<unknown>): Promise<any> {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  throw new Error('expected a failure');
}

/** Drains an async sequence into a list. */
export async function collect<T>(sequence: AsyncIterable<T>): Promise<T[]> {
  const items: T[] = [];
  for await (const item of sequence) items.push(item);
  return items;
}

export interface ServiceFixture {
  /** The file's fixture pet service, back at its fresh start before each test. */
  fixture: FixturePetService;
  /** A fresh copy of the client module for each test, speaking to the fixture through `fetcher`. */
  service: PetServiceModule;
  /** The test's own `loopbackFetch`, which holds every call of the client in `calls`. */
  fetcher: LoopbackFetch;
}

export interface ServiceFixtureOptions {
  /** Where each test's client starts: the fixture's own URL unless a file's tests switch to it themselves. */
  endpoint?: string;
  /**
   * More set-up of each test, run once its client module is in front of the reset fixture: after the module copies
   * were renewed, so a module the test imports here is the client's own copy.
   */
  setUp?: (made: ServiceFixture) => void | Promise<void>;
}

/**
 * Registers the hooks that the client's test files share: a fixture pet service started once for the file and
 * closed after it, reset before each test with a fresh client module in front of it, and real timers again after
 * each test (several tests fake the protocol client's timers). Call it at the top of a file, or of the `describe`
 * whose tests speak to the fixture.
 */
export function useServiceFixture(options: ServiceFixtureOptions = {}): ServiceFixture {
  let fixture: FixturePetService | undefined;
  let service: PetServiceModule | undefined;
  let fetcher: LoopbackFetch | undefined;
  const made: ServiceFixture = {
    fixture: live('the fixture pet service', () => fixture),
    service: live('the client module', () => service),
    fetcher: live('the client fetch', () => fetcher),
  };
  beforeAll(async () => {
    fixture = await startFixture();
  });
  beforeEach(async () => {
    await fixture!.reset();
    fetcher = loopbackFetch();
    service = await freshPetService(fetcher, options.endpoint ?? fixture!.url);
    await options.setUp?.(made);
  });
  afterEach(() => {
    vi.useRealTimers();
  });
  afterAll(async () => {
    const started = fixture;
    fixture = undefined;
    await started?.close();
  });
  return made;
}
