#pragma once

#include <webkit2/webkit2.h>

namespace mivodesk_lib {

// Test builds only (nothing happens in a release build): makes the web engine
// accept the certificate that the test cloud service presents, once that
// certificate has been checked against the test CA. The HTTP client trusts the
// test CA itself; the web engine loads the service's images (QR codes, pet
// avatars) on its own and trusts only the system's roots.
//
// The web engine can be told to accept a server certificate for a host, not a
// CA, so a worker connects to the cloud host, verifies the certificate it
// presents against the test CA and for the host's name, and hands a
// certificate that passes to the web context. Until one has passed, this is
// tried again every two seconds, so a service started after the app is
// trusted a moment after it listens.
void trust_test_ca_in_web_engine(WebKitWebContext* context);

}  // namespace mivodesk_lib
