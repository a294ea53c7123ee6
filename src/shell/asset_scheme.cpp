/*
 * Answers requests of the app's URI scheme from an asset table. register_asset_scheme hands the
 * table to the web context as untyped user data, handle_request checks the host and looks up the
 * path, and finish wraps the bytes in a stream response with a status and a content type. The
 * table is borrowed, not copied, so it has to stay alive while any request can still arrive.
 */
#include "shell/asset_scheme.h"

#include <memory>
#include <string>

#include <libsoup/soup.h>

#include "config/app_config.h"
#include "core/owned.h"

namespace mivodesk_lib {
namespace {

void finish(WebKitURISchemeRequest* request, int status, std::string bytes,
            const std::string& content_type) {
  // The byte buffer owns a heap copy of the file and frees it with the stream.
  auto owned = std::make_unique<std::string>(std::move(bytes));
  // Size and data are read before release(), since afterwards only the GBytes free function
  // reaches the string, and it deletes the whole string.
  const gsize size = owned->size();
  const char* data = owned->data();
  GBytesPtr buffer(g_bytes_new_with_free_func(
      data, size, [](gpointer p) { std::unique_ptr<std::string>(static_cast<std::string*>(p)); },
      owned.release()));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(buffer.get()));
  // The length is given up front; for the 404 below that is 9, the size of "Not Found".
  auto response = adopt(
      webkit_uri_scheme_response_new(G_INPUT_STREAM(stream.get()), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  // The same type as a header, so a page's fetch sees it too. The response
  // takes the headers over.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void handle_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* table = static_cast<const AssetTable*>(user_data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A URI that fails to parse gives a null pointer, and so does one without a host; both end in
  // the refusal below.
  GUriPtr parsed(g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr));
  const char* host = parsed ? g_uri_get_host(parsed.get()) : nullptr;
  if (host == nullptr || std::string_view(host) != kAppHost) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED,
                                        "request refused: unknown host"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  // The encoded path: the lookup does its own percent-decoding.
  const char* path = g_uri_get_path(parsed.get());
  // A URI with nothing after the host is looked up as the root "/".
  auto asset = lookup_asset(*table, path != nullptr && *path != '\0' ? path : "/");
  if (!asset) {
    // A missing asset gets an ordinary plain-text response, so the page sees an HTTP status rather
    // than a load error.
    finish(request, 404, "Not Found", "text/plain");
    return;
  }
  finish(request, 200, std::move(asset->bytes), asset->content_type);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AssetTable& table) {
  // The const_cast is only for the untyped user data; handle_request reads the table through a
  // const pointer. No destroy notify is given, so the context never frees the table.
  webkit_web_context_register_uri_scheme(context, std::string(kAppScheme).c_str(), handle_request,
                                         const_cast<AssetTable*>(&table), nullptr);
}

}  // namespace mivodesk_lib
