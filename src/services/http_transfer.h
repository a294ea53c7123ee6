#pragma once

#include <functional>
#include <memory>

#include "services/http_client.h"
#include "services/http_exchange.h"
#include "services/http_request.h"

namespace mivodesk_lib::http {

// Redirects followed before a request fails with "too many redirects".
inline constexpr int kMaxRedirects = 20;

// One request from its first hop to its end, as a curl handle that the
// transfer engine drives together with all the others: the head goes to the
// exchange when it has arrived, then the body piece by piece, then its end,
// or the error.
//
// Redirects are followed here rather than by curl, so that every target is
// checked against the scope before it is connected to: a hop outside the scope
// fails with the scope's refusal text for that URL. As browsers do, 303 turns
// any method but HEAD into GET, and 301 and 302 turn POST into GET, dropping
// the body and its headers; a hop to another origin drops the Authorization,
// Cookie and Proxy-Authorization headers that the page set.
class Transfer {
 public:
  Transfer(const HttpClient& client, PageRequest request, std::shared_ptr<Exchange> exchange);
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  // Stops the exchange's wake-ups first, so none can reach a transfer that has gone.
  ~Transfer();

  Exchange& exchange() const { return *exchange_; }
  // The handle of `begin`; nullptr before it.
  CURL* easy() const { return easy_.get(); }

  // Tells `wake` whenever the page cancels or takes a piece of the body.
  void watch(std::function<void()> wake);

  // Makes the curl handle and sets up the first hop; nullptr when the request
  // ends here (cancelled, or no handle could be made: the exchange has failed).
  CURL* begin();

  // curl has finished the current hop with `code`. True when the handle is set
  // up for the next hop of a redirect and goes back to curl; false when the
  // request has ended, with the exchange told how.
  bool hop_done(CURLcode code);

  // Lets a body paused on a full window go on once the page has room.
  void resume_if_wanted();

  struct Hop;

 private:
  void set_up_hop();

  const HttpClient& client_;
  PageRequest request_;  // the current hop's; before easy_, which points into it
  std::shared_ptr<Exchange> exchange_;
  std::unique_ptr<Hop> hop_;
  CurlSlist headers_;
  CurlEasy easy_;
  char detail_[CURL_ERROR_SIZE] = {};
  int redirects_ = 0;
  bool watched_ = false;
};

}  // namespace mivodesk_lib::http
