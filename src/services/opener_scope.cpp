#include "services/opener_scope.h"

#include <algorithm>

namespace mivodesk_lib::opener {
namespace {

// Each pattern is the prefix followed by "*", which stands for any run of
// characters, so matching a pattern is matching its prefix.
constexpr std::string_view kAllowedPrefixes[] = {"mailto:", "tel:", "http://", "https://"};

}  // namespace

bool scope_admits(std::string_view url) {
  return std::ranges::any_of(kAllowedPrefixes,
                             [url](std::string_view prefix) { return url.starts_with(prefix); });
}

std::string scope_refusal(std::string_view url) {
  return "Not allowed to open url " + std::string(url);
}

}  // namespace mivodesk_lib::opener
