import { describe, expect, it } from 'vitest';
import { focusTarget, isListKey, type ButtonSpan, type ListKey } from '$lib/panel/picker/pickerKeys';

// Twelve pets of 54 px with 8 px between them, below a title, then the footer: a list as the panel shows it.
const pets: ButtonSpan[] = Array.from({ length: 12 }, (_, i) => ({ top: 64 + i * 62, bottom: 118 + i * 62 }));
const spans: ButtonSpan[] = [...pets, { top: pets[11].bottom + 16, bottom: pets[11].bottom + 50 }];
const page = 400;

describe('the picker\'s keys', () => {
  it.each<[ListKey, number, number | null]>([
    ['ArrowDown', 0, 1],
    ['ArrowDown', 11, 12],
    ['ArrowDown', 12, null],
    ['ArrowDown', -1, 0],
    ['ArrowUp', 5, 4],
    ['ArrowUp', 0, null],
    ['ArrowUp', -1, 12],
    ['Home', 7, 0],
    ['Home', 0, null],
    ['End', 3, 12],
    ['End', 12, null],
    // 400 px below the top of pet 1 (at 64) reach 464: pets 1 to 6 end there.
    ['PageDown', 0, 5],
    ['PageDown', 10, 12],
    ['PageDown', 12, null],
    ['PageDown', -1, 5],
    ['PageUp', 12, 7],
    ['PageUp', 2, 0],
    ['PageUp', 0, null],
  ])('%s from button %i focuses %s', (key, from, to) => {
    expect(focusTarget(key, from, spans, page)).toBe(to);
  });

  it('steps on by at least one button when a button is taller than the page', () => {
    const tall: ButtonSpan[] = [
      { top: 0, bottom: 500 },
      { top: 508, bottom: 1008 },
      { top: 1016, bottom: 1516 },
    ];
    expect(focusTarget('PageDown', 0, tall, page)).toBe(1);
    expect(focusTarget('PageUp', 2, tall, page)).toBe(1);
  });

  it('moves nothing in a picker without buttons', () => {
    expect(focusTarget('ArrowDown', -1, [], page)).toBeNull();
  });

  it('takes only the list\'s keys, leaving Tab, Space and Enter to the engine', () => {
    expect(['ArrowDown', 'ArrowUp', 'Home', 'End', 'PageDown', 'PageUp'].every(isListKey)).toBe(true);
    expect(['Tab', ' ', 'Enter', 'ArrowLeft', 'a'].some(isListKey)).toBe(false);
  });
});
