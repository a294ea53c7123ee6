import { describe, expect, it } from 'vitest';
import { formatPackageJson, packageFileText, runtimeSchemaId } from '$lib/pet/packageFiles';
import { defaultRuntimeState, editableProps, petManifest } from '$lib/pet/petPackage';

// The files must read like JSON.stringify with two spaces, except that each
// list of plain values sits on one line; this builds that text independently.
function expectedText(value: unknown): string {
  const pretty = JSON.stringify(value, null, 2);
  const oneLine = pretty.replace(/\[\n\s+("[^\]]*?")\n\s+\]/g, (_, items: string) =>
    `[${items.split(/,\n\s+/).join(', ')}]`,
  );
  return oneLine + '\n';
}

describe('the manifest file', () => {
  const text = packageFileText('manifest.json', 'https://mivo.im');

  it('is the manifest, two-space indented, options on one line, with a final line break', () => {
    expect(text).toBe(expectedText(petManifest));
    expect(text).toContain('\n      "options": ["idle", "walk", "think", "talk"],\n');
    expect(text).toContain('"options": ["neutral", "happy", "grumpy", "sleepy", "excited"]');
    expect(text.endsWith('}\n')).toBe(true);
  });

  it('has the manifest fields in order', () => {
    const parsed = JSON.parse(text);
    expect(Object.keys(parsed)).toEqual([
      'id',
      'slug',
      'name',
      'version',
      'description',
      'entryPath',
      'protocolVersion',
      'recommendedSize',
      'defaults',
      'editableProps',
    ]);
    expect(parsed).toMatchObject({
      id: 'mivo.pet.canvas',
      slug: 'mivo',
      name: '米沃',
      version: '1.0.0',
      description: 'mivo（米沃）透明水母桌宠，适合 iframe/canvas 嵌入和对话式调参。',
      entryPath: '/embed/mivo/',
      protocolVersion: 1,
      recommendedSize: { width: 150, height: 184 },
    });
    expect(parsed.defaults).toEqual(defaultRuntimeState);
    expect(parsed.editableProps).toEqual(editableProps);
    expect(Object.keys(parsed.editableProps[0])).toEqual(['key', 'label', 'type', 'options', 'description']);
    expect(Object.keys(parsed.editableProps[3])).toEqual(['key', 'label', 'type', 'min', 'max', 'step', 'description']);
  });
});

describe('the runtime schema file', () => {
  const text = packageFileText('runtime-schema.json', 'https://mivo.im');

  it('is formatted like the manifest', () => {
    expect(text).toBe(expectedText(JSON.parse(text)));
  });

  it('has the keywords in order and no required list or defaults', () => {
    const schema = JSON.parse(text);
    expect(Object.keys(schema)).toEqual(['$schema', '$id', 'title', 'type', 'additionalProperties', 'properties']);
    expect(schema).toEqual({
      $schema: 'https://json-schema.org/draft/2020-12/schema',
      $id: 'https://mivo.im/schemas/mivo-runtime.json',
      title: 'mivo 米沃 Runtime State',
      type: 'object',
      additionalProperties: false,
      properties: {
        activity: { type: 'string', enum: ['idle', 'walk', 'think', 'talk'] },
        mood: { type: 'string', enum: ['neutral', 'happy', 'grumpy', 'sleepy', 'excited'] },
        accentColor: { type: 'string', pattern: '^#([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$' },
        scale: { type: 'number', minimum: 0.6, maximum: 2.4 },
        soundEnabled: { type: 'boolean' },
        ambientParticles: { type: 'boolean' },
        label: { type: 'string', maxLength: 48 },
      },
    });
    expect(Object.keys(schema.properties)).toEqual(Object.keys(defaultRuntimeState));
  });

  it.each([
    ['https://mivo.im', 'https://mivo.im/schemas/mivo-runtime.json'],
    ['https://127.0.0.1:18443', 'https://127.0.0.1:18443/schemas/mivo-runtime.json'],
    ['http://pets.example/api/', 'https://pets.example/schemas/mivo-runtime.json'],
  ])('takes its address from the service host %s', (origin, id) => {
    expect(runtimeSchemaId(origin)).toBe(id);
  });
});

describe('formatPackageJson', () => {
  it.each([
    [{}, '{}\n'],
    [[], '[]\n'],
    [{ a: [1, 'x', null], b: [] }, '{\n  "a": [1, "x", null],\n  "b": []\n}\n'],
    [{ a: [{ b: 1 }] }, '{\n  "a": [\n    {\n      "b": 1\n    }\n  ]\n}\n'],
  ])('%j', (value, text) => {
    expect(formatPackageJson(value)).toBe(text);
  });
});
