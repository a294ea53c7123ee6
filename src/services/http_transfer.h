#pragma once

#include "services/http_client.h"
#include "services/http_exchange.h"
#include "services/http_request.h"

namespace mivodesk_lib::http {

// Redirects followed before a request fails with "too many redirects".
inline constexpr int kMaxRedirects = 20;

// Runs one request to its end on the calling (worker) thread: the head goes to
// the exchange when it has arrived, then the whole body, or the error.
//
// Redirects are followed here rather than by curl, so that every target is
// checked against the scope before it is connected to: a hop outside the scope
// fails with the scope's refusal text for that URL. As browsers do, 303 turns
// any method but HEAD into GET, and 301 and 302 turn POST into GET, dropping
// the body and its headers; a hop to another origin drops the Authorization,
// Cookie and Proxy-Authorization headers that the page set.
void run_transfer(const HttpClient& client, PageRequest request, Exchange& exchange);

}  // namespace mivodesk_lib::http
