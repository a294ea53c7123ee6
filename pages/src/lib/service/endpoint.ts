// The cloud pet service's protocol endpoint. Its origin is a build setting.

export const cloudMcpUrl = `${__MIVO_CLOUD_ORIGIN__}/mcp`;
