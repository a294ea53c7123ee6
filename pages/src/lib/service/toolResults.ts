// Reading the answers of the service's tools. Answers are taken as the service sent them; `isError` is not looked
// at, so a tool that marks its answer as an error but carries a text is read like any other.

import { parseAnswerJson } from './answerDepth';

const missingContent = 'missing tool result content';

/** A tool answer as the protocol client passed it: members are read without assuming their types. */
export type ToolAnswer = { readonly [member: string]: unknown };

/** The texts of the text items of a content list, in order; anything that is not a list gives none. */
export function contentTexts(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  const texts: string[] = [];
  for (const item of value) {
    if (item && typeof item === 'object' && item.type === 'text' && typeof item.text === 'string') texts.push(item.text);
  }
  return texts;
}

/** The JSON document in the first text of a tool answer. */
export function toolJson(result: ToolAnswer): unknown {
  const first = contentTexts(result.content)[0];
  if (!first) throw new Error(missingContent);
  return parseAnswerJson(first);
}

/**
 * Reply texts held in a JSON text: a list of content items, or an object whose `messages` is one. Null when the
 * text is not JSON or holds no text item.
 */
export function replyTextsFromJson(text: string): string[] | null {
  let value: unknown;
  try {
    value = parseAnswerJson(text);
  } catch {
    return null;
  }
  const texts = Array.isArray(value)
    ? contentTexts(value)
    : contentTexts((value as { messages?: unknown } | null)?.messages);
  return texts.length > 0 ? texts : null;
}

/**
 * The pet's reply texts in a `pet_chat` answer. Services put them in one of three places: the `messages` of the
 * structured content, a JSON list inside a single text item, or the text items themselves.
 */
export function chatReplyTexts(result: ToolAnswer): string[] {
  const structured = result.structuredContent as { messages?: unknown } | undefined;
  const fromStructured = contentTexts(structured?.messages);
  if (fromStructured.length > 0) return fromStructured;
  const content = result.content;
  if (Array.isArray(content) && content.length === 1) {
    const only = content[0];
    if (only && typeof only === 'object' && only.type === 'text' && typeof only.text === 'string') {
      const fromJson = replyTextsFromJson(only.text);
      if (fromJson) return fromJson;
    }
  }
  return contentTexts(content);
}
