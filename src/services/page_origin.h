#pragma once

#include <string>
#include <string_view>

namespace mivodesk_lib {

// The origin ("scheme://host[:port]") of a page address, lower-cased, or
// "null" when the address has no host (about:, data:, blob: and the like).
std::string page_origin(std::string_view uri);

// Whether a frame may load this address: the app's own pages, and the empty
// documents that a page makes for itself (about:blank, about:srcdoc).
bool may_load_in_app(std::string_view uri);

}  // namespace mivodesk_lib
