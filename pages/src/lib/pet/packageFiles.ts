// The two JSON files that describe the pet package to embedding hosts. They are
// rendered from the package constants at build time, so they cannot drift apart.

import { activities, labelMaxLength, moods, petManifest, scaleMax, scaleMin } from './petPackage';

export const packageFileNames = ['manifest.json', 'runtime-schema.json'] as const;
export type PackageFileName = (typeof packageFileNames)[number];

/** The schema's own address: a fixed path on the cloud service's host, always over HTTPS. */
export function runtimeSchemaId(cloudOrigin: string): string {
  const url = new URL('/schemas/mivo-runtime.json', cloudOrigin);
  url.protocol = 'https:';
  return url.href;
}

export function runtimeSchema(cloudOrigin: string): Record<string, unknown> {
  return {
    $schema: 'https://json-schema.org/draft/2020-12/schema',
    $id: runtimeSchemaId(cloudOrigin),
    title: 'mivo 米沃 Runtime State',
    type: 'object',
    additionalProperties: false,
    properties: {
      activity: { type: 'string', enum: [...activities] },
      mood: { type: 'string', enum: [...moods] },
      accentColor: { type: 'string', pattern: '^#([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$' },
      scale: { type: 'number', minimum: scaleMin, maximum: scaleMax },
      soundEnabled: { type: 'boolean' },
      ambientParticles: { type: 'boolean' },
      label: { type: 'string', maxLength: labelMaxLength },
    },
  };
}

function isScalarList(value: unknown): value is unknown[] {
  return Array.isArray(value) && value.every((item) => item === null || typeof item !== 'object');
}

function render(value: unknown, indent: string): string {
  if (isScalarList(value)) return `[${value.map((item) => JSON.stringify(item)).join(', ')}]`;
  const inner = indent + '  ';
  if (Array.isArray(value)) {
    if (value.length === 0) return '[]';
    return `[\n${value.map((item) => inner + render(item, inner)).join(',\n')}\n${indent}]`;
  }
  if (value !== null && typeof value === 'object') {
    const entries = Object.entries(value);
    if (entries.length === 0) return '{}';
    const lines = entries.map(([key, item]) => `${inner}${JSON.stringify(key)}: ${render(item, inner)}`);
    return `{\n${lines.join(',\n')}\n${indent}}`;
  }
  return JSON.stringify(value);
}

/**
 * Two spaces per level, like JSON.stringify(value, null, 2), except that a list
 * of plain values (the options and enum lists) stays on one line; a final line break.
 */
export function formatPackageJson(value: unknown): string {
  return render(value, '') + '\n';
}

export function packageFileText(name: PackageFileName, cloudOrigin: string): string {
  return formatPackageJson(name === 'manifest.json' ? petManifest : runtimeSchema(cloudOrigin));
}
