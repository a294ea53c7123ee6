#pragma once

#include "services/service.h"

namespace mivodesk_lib {

// Delivers pushes to a window's page by calling the receiver that the pages'
// IPC module installs. A window without a page drops the message.
class WebViewPush final : public PagePush {
 public:
  void push(const std::string& window_label, const std::string& kind,
            const nlohmann::json& payload) override;
};

}  // namespace mivodesk_lib
