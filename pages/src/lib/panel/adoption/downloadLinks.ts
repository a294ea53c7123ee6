// Where a user without a local model runner can get one; opened in the system browser.

export const claudeCliDownloadUrl = 'https://docs.anthropic.com/en/docs/claude-code/setup';
export const ollamaDownloadUrl = 'https://ollama.com/download';
