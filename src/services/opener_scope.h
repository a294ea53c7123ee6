#pragma once

#include <string>
#include <string_view>

namespace mivodesk_lib::opener {

// The URLs the opener may hand to the desktop: exactly those whose text begins
// with "mailto:", "tel:", "http://" or "https://" (compared as written).
bool scope_admits(std::string_view url);

// The refusal of a URL outside the opener's scope.
std::string scope_refusal(std::string_view url);

}  // namespace mivodesk_lib::opener
