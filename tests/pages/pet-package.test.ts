import { describe, expect, it } from 'vitest';
import {
  defaultRuntimeState,
  editableProps,
  mergeRuntimeState,
  petCanvasSize,
  petManifest,
  runtimeStateFromQuery,
} from '$lib/pet/petPackage';

const defaults = { ...defaultRuntimeState };
const emoji = '\u{1F600}';

describe('mergeRuntimeState as normalisation', () => {
  it.each([
    ['nothing', undefined],
    ['null', null],
    ['a number', 42],
    ['a text', 'happy'],
    ['an array', []],
  ])('%s gives the defaults', (_, value) => {
    expect(mergeRuntimeState(value)).toEqual(defaults);
  });

  it('keeps exactly the seven fields in their order and drops the rest', () => {
    const state = mergeRuntimeState({ label: 'x', extra: 1, mood: 'happy' });
    expect(Object.keys(state)).toEqual([
      'activity',
      'mood',
      'accentColor',
      'scale',
      'soundEnabled',
      'ambientParticles',
      'label',
    ]);
    expect(state).toEqual({ ...defaults, mood: 'happy', label: 'x' });
  });

  it.each([
    ['activity', 'walk', 'walk'],
    ['activity', 'Think', 'idle'],
    ['activity', 7, 'idle'],
    ['mood', 'excited', 'excited'],
    ['mood', 'Happy', 'neutral'],
    ['accentColor', ' #ABC\n', '#ABC'],
    ['accentColor', '#AbCdEf', '#AbCdEf'],
    ['accentColor', '\u3000#123456\u0085', '#123456'],
    ['accentColor', 'ABCDEF', '#a7f4cf'],
    ['accentColor', '#abcd', '#a7f4cf'],
    ['accentColor', '#ggg', '#a7f4cf'],
    ['accentColor', 0xabcdef, '#a7f4cf'],
    ['scale', 1.234, 1.23],
    ['scale', 1.23, 1.23],
    ['scale', 1.005, 1],
    ['scale', 1.235, 1.24],
    ['scale', 0.594, 0.6],
    ['scale', 0.596, 0.6],
    ['scale', 2.404, 2.4],
    ['scale', 3, 2.4],
    ['scale', Infinity, 2.4],
    ['scale', -Infinity, 0.6],
    ['scale', NaN, 1],
    ['scale', '1.5', 1],
    ['scale', null, 1],
    ['soundEnabled', false, false],
    ['soundEnabled', 0, true],
    ['ambientParticles', false, false],
    ['ambientParticles', 'false', true],
    ['label', '  hi  ', 'hi'],
    ['label', ' \t\n\u00a0', ''],
    ['label', 'a'.repeat(60), 'a'.repeat(48)],
    ['label', '水'.repeat(60), '水'.repeat(48)],
    ['label', emoji.repeat(30), emoji.repeat(24)],
    ['label', 'a' + emoji.repeat(30), 'a' + emoji.repeat(23)],
    ['label', 'a'.repeat(47) + ' b', 'a'.repeat(47)],
    ['label', 5, ''],
  ])('%s %j gives %j', (field, input, expected) => {
    expect(mergeRuntimeState({ [field]: input })[field as keyof typeof defaults]).toEqual(expected);
  });

  it('is stable: a normalised state normalises to itself', () => {
    const state = mergeRuntimeState({ label: 'b'.repeat(47) + '  c', scale: 1.999, accentColor: ' #fff ' });
    expect(mergeRuntimeState(state)).toEqual(state);
  });
});

describe('mergeRuntimeState', () => {
  const red = mergeRuntimeState({ accentColor: '#ff0000', scale: 2, mood: 'grumpy', label: 'x' });

  it.each([
    ['an invalid colour gives the default, not the base colour', { accentColor: 'red' }, { accentColor: '#a7f4cf' }],
    ['a null scale gives the default', { scale: null }, { scale: 1 }],
    ['only the patched field changes', { mood: 'happy' }, { mood: 'happy' }],
    ['an empty patch changes nothing', {}, {}],
    ['no patch changes nothing', undefined, {}],
    ['a patch that is not an object changes nothing', 'mood', {}],
  ])('%s', (_, patch, change) => {
    expect(mergeRuntimeState(red, patch)).toEqual({ ...red, ...change });
  });

  it('repairs the base too', () => {
    expect(mergeRuntimeState({ activity: 'sleep', scale: 9 }, { mood: 'sleepy' })).toEqual({
      ...defaults,
      scale: 2.4,
      mood: 'sleepy',
    });
  });
});

describe('runtimeStateFromQuery', () => {
  it.each([
    ['', {}],
    ['activity=talk&mood=happy', { activity: 'talk', mood: 'happy' }],
    ['activity=talk&activity=walk', { activity: 'talk' }],
    ['color=&accentColor=%23ff0000', { accentColor: '#a7f4cf' }],
    ['accentColor=%23ff0000', { accentColor: '#ff0000' }],
    ['color=%23abc&accentColor=%23ff0000', { accentColor: '#abc' }],
    ['color=+%23abc+', { accentColor: '#abc' }],
    ['scale=', { scale: 0.6 }],
    ['scale=+1.5+', { scale: 1.5 }],
    ['scale=big', { scale: 1 }],
    ['scale=1.234', { scale: 1.23 }],
    ['sound=TRUE', { soundEnabled: true }],
    ['sound=off', { soundEnabled: false }],
    ['sound=0&particles=false', { soundEnabled: false, ambientParticles: false }],
    ['sound=no&particles=yes', {}],
    ['particles=off&particles=on', { ambientParticles: false }],
    ['sound=1&particles=on', {}],
    ['label=Hello+%E7%B1%B3%E6%B2%83', { label: 'Hello 米沃' }],
    ['label=+++', { label: '' }],
  ])('%j', (query, change) => {
    expect(runtimeStateFromQuery(new URLSearchParams(query))).toEqual({ ...defaults, ...change });
  });
});

describe('package constants', () => {
  it('hold the canvas size, the defaults and the seven editable properties', () => {
    expect(petCanvasSize).toEqual({ width: 150, height: 184 });
    expect(defaults).toEqual({
      activity: 'idle',
      mood: 'neutral',
      accentColor: '#a7f4cf',
      scale: 1,
      soundEnabled: true,
      ambientParticles: true,
      label: '',
    });
    expect(editableProps.map((p) => [p.key, p.label, p.type])).toEqual([
      ['activity', '动作', 'enum'],
      ['mood', '情绪', 'enum'],
      ['accentColor', '主色', 'color'],
      ['scale', '缩放', 'number'],
      ['soundEnabled', '启用音效', 'boolean'],
      ['ambientParticles', '环境粒子', 'boolean'],
      ['label', '标签', 'string'],
    ]);
    expect(editableProps[3]).toEqual({
      key: 'scale',
      label: '缩放',
      type: 'number',
      min: 0.6,
      max: 2.4,
      step: 0.05,
      description: '用于适配不同画布卡片尺寸。',
    });
  });

  it('cannot be changed at run time', () => {
    expect(() => {
      (petManifest.defaults as { mood: string }).mood = 'happy';
    }).toThrow(TypeError);
    expect(() => {
      (defaultRuntimeState as { scale: number }).scale = 2;
    }).toThrow(TypeError);
  });
});
