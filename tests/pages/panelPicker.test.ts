import { describe, expect, it } from 'vitest';
import { cloudAdoptUrl, hasFooter, petIcon, shownText } from '$lib/panel/picker/pickerRules';
import type { PetSummary } from '$lib/service/records';
import { readBuildSettings } from '../../pages/buildDefines';

const pet = (appearance: PetSummary['appearance']): PetSummary => ({ id: 1, name: '米沃', appearance });

describe('the pet picker', () => {
  it.each([
    [{ icon_url: 'https://cloud.test/a.png', emoji: '🪼' }, { kind: 'image', src: 'https://cloud.test/a.png' }],
    [{ icon_url: '', emoji: '🪼' }, { kind: 'emoji', text: '🪼' }],
    [{ emoji: '🪼' }, { kind: 'emoji', text: '🪼' }],
    [{}, { kind: 'emoji', text: '' }],
  ])('shows %j as %j', (appearance, icon) => {
    expect(petIcon(pet(appearance))).toEqual(icon);
  });

  it('copes with a pet without appearance', () => {
    expect(petIcon({ id: 1, name: 'x' } as PetSummary)).toEqual({ kind: 'emoji', text: '' });
  });

  it.each([
    [null, false],
    [undefined, false],
    ['', false],
    ['重新扫码', true],
  ])('has a footer for the label %j: %s', (label, shown) => {
    expect(hasFooter(label)).toBe(shown);
  });

  it('shows absent values as empty text and others unchanged', () => {
    expect([shownText(undefined), shownText(null), shownText('水母'), shownText(7)]).toEqual(['', '', '水母', '7']);
  });

  it('sends the footer without an action to the cloud origin\'s adoption page', () => {
    expect(cloudAdoptUrl).toBe(`${readBuildSettings().cloudOrigin}/adopt`);
  });
});
