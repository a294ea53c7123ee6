#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/app_config.h"
#include "core/call.h"

namespace mivodesk_lib::grant {

// Whom the application's one capability grants to: the two windows, by exact
// label, and only pages that the shell serves itself.
inline constexpr std::string_view kGrantedWindows[] = {kPanelWindowLabel, kPetWindowLabel};

// Where a page comes from, as far as the grant cares: the application's own
// pages ("local") or anything else.
enum class OriginKind { kLocal, kRemote };
OriginKind origin_kind(std::string_view origin);

// One resolved grant record: a shell command granted by the capability. Every
// record is for local pages and the windows above; only the HTTP commands
// refer to a command scope (1 to 5).
struct GrantRecord {
  std::string_view command;
  std::optional<int> scope_ref;
};

// All granted commands (114), group by group.
std::span<const GrantRecord> granted_commands();

// The record of a command that is granted to this caller, or nullptr when the
// command is not granted, or not to this window or origin.
const GrantRecord* find_grant(const CallContext& ctx, std::string_view command);

// The check the router runs before a shell service: done when the call may
// run, otherwise the refusal text "Command NAME not allowed by ACL".
Result<void> check_acl(const CallContext& ctx, const std::string& command);

}  // namespace mivodesk_lib::grant
