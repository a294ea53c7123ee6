#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/result.h"
#include "services/service.h"

namespace mivodesk_lib {

// Hands a URL to the desktop; an error text when that fails.
using UriLauncher = std::function<Result<void>(const std::string& url)>;

// The desktop's default handler for a URL, through GIO.
UriLauncher gio_uri_launcher();

// The opener, the "opener:" group:
//   opener:open_url {url} -> null once the URL was handed to its default
//       application; a URL outside the opener's scope fails with "Not allowed
//       to open url URL" and nothing is opened.
//   opener:reveal_item_in_dir -> fails with "opener:reveal_item_in_dir is not
//       supported" (no page uses it, and it would open local folders).
std::unique_ptr<ShellService> make_opener_service(UriLauncher launcher = gio_uri_launcher());

}  // namespace mivodesk_lib
