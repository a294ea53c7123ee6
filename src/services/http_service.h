#pragma once

#include <memory>

#include "services/http_client.h"
#include "services/service.h"

namespace mivodesk_lib {

// The pages' HTTP client, the "http:" group:
//   http:fetch {url, method, headers, body | bodyBase64}  -> request id (number)
//       checks the URL against the scope (a refused URL opens no connection)
//       and queues the request on the transfer engine (services/http_engine.h);
//   http:fetch_send {rid}        -> {status, statusText, url, headers: [[n, v]...]}
//       once the final response head has arrived (after redirects);
//   http:fetch_read_body {rid}   -> the next piece of the body as base64 text
//       (the bytes that have arrived since the last piece, never none), or ""
//       once the body has ended; a page reads until "". The shell holds at
//       most about http::kBodyWindow bytes that the page has not taken: the
//       transfer pauses until the page reads;
//   http:fetch_cancel {rid}, http:fetch_cancel_body {rid} -> null; either ends
//       the request at any stage, and its pending calls fail with
//       "request cancelled".
// Request ids belong to the window that made the request; when that window's
// page goes, its requests are cancelled. Failures answer bare
// texts (curl's error text for network and TLS failures). See
// services/http_request.h for the argument forms.
std::unique_ptr<ShellService> make_http_service();
std::unique_ptr<ShellService> make_http_service(http::HttpClientOptions options);

}  // namespace mivodesk_lib
