// The pet package: what an embedding host may know and set about the jellyfish,
// and the rules that turn any input into a complete, valid look.

export const activities = ['idle', 'walk', 'think', 'talk'] as const;
export const moods = ['neutral', 'happy', 'grumpy', 'sleepy', 'excited'] as const;

export type PetActivity = (typeof activities)[number];
export type PetMood = (typeof moods)[number];

/** The look of the embeddable pet; fields in the order in which they are written. */
export interface PetRuntimeState {
  activity: PetActivity;
  mood: PetMood;
  accentColor: string;
  scale: number;
  soundEnabled: boolean;
  ambientParticles: boolean;
  label: string;
}

export interface PetCanvasSize {
  width: number;
  height: number;
}

interface EditablePropBase {
  key: keyof PetRuntimeState;
  label: string;
}

/** One adjustable property as offered to a host's editor. */
export type EditableProp =
  | (EditablePropBase & { type: 'enum'; options: string[]; description: string })
  | (EditablePropBase & { type: 'number'; min: number; max: number; step: number; description: string })
  | (EditablePropBase & { type: 'color' | 'boolean' | 'string'; description: string });

export interface PetPackageManifest {
  id: string;
  slug: string;
  name: string;
  version: string;
  description: string;
  entryPath: string;
  protocolVersion: number;
  recommendedSize: PetCanvasSize;
  defaults: PetRuntimeState;
  editableProps: EditableProp[];
}

export const scaleMin = 0.6;
export const scaleMax = 2.4;
export const labelMaxLength = 48;
const defaultAccentColor = '#a7f4cf';

export const petCanvasSize: Readonly<PetCanvasSize> = Object.freeze({ width: 150, height: 184 });

export const defaultRuntimeState: Readonly<PetRuntimeState> = Object.freeze({
  activity: 'idle',
  mood: 'neutral',
  accentColor: defaultAccentColor,
  scale: 1,
  soundEnabled: true,
  ambientParticles: true,
  label: '',
});

export const editableProps: readonly Readonly<EditableProp>[] = deepFreeze([
  {
    key: 'activity',
    label: '动作',
    type: 'enum',
    options: [...activities],
    description: '控制水母当前的漂浮节奏和摆动强度。',
  },
  {
    key: 'mood',
    label: '情绪',
    type: 'enum',
    options: [...moods],
    description: '通过色温和运动细节调整情绪感受。',
  },
  { key: 'accentColor', label: '主色', type: 'color', description: '主发光色，建议使用浅色系以保持透明感。' },
  {
    key: 'scale',
    label: '缩放',
    type: 'number',
    min: scaleMin,
    max: scaleMax,
    step: 0.05,
    description: '用于适配不同画布卡片尺寸。',
  },
  { key: 'soundEnabled', label: '启用音效', type: 'boolean', description: '点击后播放双气泡浅水尾音。' },
  { key: 'ambientParticles', label: '环境粒子', type: 'boolean', description: '控制画布周围的轻微漂浮粒子。' },
  { key: 'label', label: '标签', type: 'string', description: '可选的小标签，适合画布内的临时命名或说明。' },
] satisfies EditableProp[]);

export const petManifest: Readonly<PetPackageManifest> = deepFreeze({
  id: 'mivo.pet.canvas',
  slug: 'mivo',
  name: '米沃',
  version: '1.0.0',
  description: 'mivo（米沃）透明水母桌宠，适合 iframe/canvas 嵌入和对话式调参。',
  entryPath: '/embed/mivo/',
  protocolVersion: 1,
  recommendedSize: { ...petCanvasSize },
  defaults: { ...defaultRuntimeState },
  editableProps: editableProps.map(copyEditableProp),
});

function deepFreeze<T>(value: T): T {
  if (value && typeof value === 'object') {
    for (const inner of Object.values(value)) deepFreeze(inner);
    Object.freeze(value);
  }
  return value;
}

function copyEditableProp(prop: Readonly<EditableProp>): EditableProp {
  const copy = { ...prop } as EditableProp;
  if (copy.type === 'enum') copy.options = [...copy.options];
  return copy;
}

/** A fresh, unfrozen copy of the manifest whose nested objects are copies too. */
export function copyManifest(): PetPackageManifest {
  return {
    ...petManifest,
    recommendedSize: { ...petManifest.recommendedSize },
    defaults: copyRuntimeState(petManifest.defaults),
    editableProps: petManifest.editableProps.map(copyEditableProp),
  };
}

/** A fresh state object with the seven fields in their written order. */
export function copyRuntimeState(state: Readonly<PetRuntimeState>): PetRuntimeState {
  return {
    activity: state.activity,
    mood: state.mood,
    accentColor: state.accentColor,
    scale: state.scale,
    soundEnabled: state.soundEnabled,
    ambientParticles: state.ambientParticles,
    label: state.label,
  };
}

// Unicode's own white-space property, so that hosts sending text from any
// source get the same trimming (this includes U+0085, which String.trim keeps).
const leadingOrTrailingSpace = /^\p{White_Space}+|\p{White_Space}+$/gu;
const trailingSpace = /\p{White_Space}+$/u;
const accentPattern = /^#(?:[0-9a-fA-F]{6}|[0-9a-fA-F]{3})$/;

function trimUnicode(text: string): string {
  return text.replace(leadingOrTrailingSpace, '');
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

function pick<T extends string>(allowed: readonly T[], value: unknown, fallback: T): T {
  return typeof value === 'string' && (allowed as readonly string[]).includes(value) ? (value as T) : fallback;
}

function normalizeAccent(value: unknown): string {
  if (typeof value !== 'string') return defaultAccentColor;
  const trimmed = trimUnicode(value);
  return accentPattern.test(trimmed) ? trimmed : defaultAccentColor;
}

function normalizeScale(value: unknown): number {
  if (typeof value !== 'number' || Number.isNaN(value)) return defaultRuntimeState.scale;
  // toFixed rounds the exact stored value, ties away from zero; it is the
  // decimal rounding a host sees when it prints the number.
  const rounded = Number.isFinite(value) ? Number(value.toFixed(2)) : value;
  return Math.min(scaleMax, Math.max(scaleMin, rounded));
}

function normalizeFlag(value: unknown): boolean {
  return typeof value === 'boolean' ? value : true;
}

function normalizeLabel(value: unknown): string {
  if (typeof value !== 'string') return '';
  let label = trimUnicode(value);
  if (label.length > labelMaxLength) {
    label = label.slice(0, labelMaxLength);
    // A character outside the Basic Multilingual Plane cut in half goes as a whole.
    const last = label.charCodeAt(labelMaxLength - 1);
    if (last >= 0xd800 && last <= 0xdbff) label = label.slice(0, -1);
    // The cut can land after a blank; the label must still end on a visible
    // character, or a second normalisation would change it again.
    label = label.replace(trailingSpace, '');
  }
  return label;
}

/** Any value to a complete look; every invalid field takes its default on its own. */
function normalizeRuntimeState(value: unknown): PetRuntimeState {
  const input = isObject(value) ? value : {};
  return {
    activity: pick(activities, input.activity, defaultRuntimeState.activity),
    mood: pick(moods, input.mood, defaultRuntimeState.mood),
    accentColor: normalizeAccent(input.accentColor),
    scale: normalizeScale(input.scale),
    soundEnabled: normalizeFlag(input.soundEnabled),
    ambientParticles: normalizeFlag(input.ambientParticles),
    label: normalizeLabel(input.label),
  };
}

/**
 * The base overlaid by every field the patch carries, then normalised: a patch
 * field with an invalid value becomes the default, an absent one keeps the base's.
 */
export function mergeRuntimeState(base: unknown, patch?: unknown): PetRuntimeState {
  return normalizeRuntimeState({ ...(isObject(base) ? base : {}), ...(isObject(patch) ? patch : {}) });
}

function queryFlag(text: string | null): boolean | undefined {
  if (text === '1' || text === 'true' || text === 'on') return true;
  if (text === '0' || text === 'false' || text === 'off') return false;
  return undefined;
}

/** The look that a URL query asks for; for a repeated parameter the first one counts. */
export function runtimeStateFromQuery(query: URLSearchParams): PetRuntimeState {
  const text = (name: string): string | undefined => query.get(name) ?? undefined;
  const scale = query.get('scale');
  return normalizeRuntimeState({
    activity: text('activity'),
    mood: text('mood'),
    accentColor: query.has('color') ? text('color') : text('accentColor'),
    // Number() ignores blanks at both ends and reads an empty text as 0.
    scale: scale === null ? undefined : Number(scale),
    soundEnabled: queryFlag(query.get('sound')),
    ambientParticles: queryFlag(query.get('particles')),
    label: text('label'),
  });
}
