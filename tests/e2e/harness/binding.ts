// A user's binding as the panel keeps it in web storage after a sign-in (the
// token and the chosen pet), for tests that start from a signed-in user
// without going through the panel's sign-in.

import type { DrivenApp } from './webdriver';

/** The fixture pet service's jellyfish, bound with the fixture's token. */
export const jellyBinding = {
  token: 'tok-e2e',
  active_pet_id: 'pet-jelly',
  active_pet: { id: 'pet-jelly', name: '米沃', appearance: { emoji: '🪼', pet_type: '水母', color: '#92ecff' } },
};

/**
 * Does what the panel does at the end of a sign-in: writes the binding into
 * the shared web storage and at once announces it with `binding-updated`
 * (which may reach the pet window before the stored binding does).
 */
export async function announceBinding(driven: DrivenApp, binding: object = jellyBinding): Promise<void> {
  await driven.pages.exec(
    'panel',
    `localStorage.setItem('mivo_binding', arguments[0]);
     window.webkit.messageHandlers.mivo.postMessage({ cmd: 'event:emit', args: { event: 'binding-updated', payload: {} } });`,
    JSON.stringify(binding),
  );
}
