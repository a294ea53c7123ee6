#pragma once

#include <string_view>

namespace mivodesk_lib {

// The content type to serve a table key with, chosen by the file extension of
// its last segment (case-insensitive). Scripts are "text/javascript" because
// the web view refuses to run modules served as anything else. Unknown or
// missing extensions give "application/octet-stream".
std::string_view content_type_for(std::string_view key);

}  // namespace mivodesk_lib
