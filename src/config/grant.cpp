/*
 * Holds the capability's granted shell commands as a fixed table and answers, for each call,
 * whether the calling page may run a command. A call passes only when three things agree: the
 * page's origin is exactly kAppOrigin, its window label is one of kGrantedWindows, and the command
 * name is in the table. find_grant does the lookup and returns the matching record, whose scope
 * reference the HTTP commands need. check_acl wraps that lookup into the result the router uses.
 * Nothing here changes at run time.
 */
#include "config/grant.h"

#include <algorithm>
#include <iterator>

namespace mivodesk_lib::grant {
namespace {

// Each command is matched as its whole text, case and all, so a command missing from this table is
// refused whatever group it belongs to. An empty scope_ref means the record refers to no command
// scope; the numbers 1 to 5 pair each HTTP command with a scope of its own.
constexpr GrantRecord kGranted[] = {
    // Window queries (the window group's default set).
    {"window:available_monitors", {}},
    {"window:current_monitor", {}},
    {"window:primary_monitor", {}},
    {"window:monitor_from_point", {}},
    {"window:cursor_position", {}},
    {"window:get_all_windows", {}},
    {"window:inner_position", {}},
    {"window:outer_position", {}},
    {"window:inner_size", {}},
    {"window:outer_size", {}},
    {"window:scale_factor", {}},
    {"window:title", {}},
    {"window:theme", {}},
    {"window:is_always_on_top", {}},
    {"window:is_closable", {}},
    {"window:is_decorated", {}},
    {"window:is_enabled", {}},
    {"window:is_focused", {}},
    {"window:is_fullscreen", {}},
    {"window:is_maximizable", {}},
    {"window:is_maximized", {}},
    {"window:is_minimizable", {}},
    {"window:is_minimized", {}},
    {"window:is_resizable", {}},
    {"window:is_visible", {}},
    // Window operations: the five granted on top of the default set, and the
    // maximise toggle of a drag region, which the default set carries.
    {"window:show", {}},
    {"window:hide", {}},
    {"window:set_position", {}},
    {"window:set_size", {}},
    {"window:start_dragging", {}},
    {"window:internal_toggle_maximize", {}},
    // Web views.
    {"webview:get_all_webviews", {}},
    {"webview:webview_position", {}},
    {"webview:webview_size", {}},
    {"webview:internal_toggle_devtools", {}},
    // The application.
    {"app:name", {}},
    {"app:version", {}},
    {"app:identifier", {}},
    {"app:bundle_type", {}},
    {"app:shell_version", {}},
    {"app:register_listener", {}},
    {"app:remove_listener", {}},
    // Application events.
    {"event:emit", {}},
    {"event:emit_to", {}},
    {"event:listen", {}},
    {"event:unlisten", {}},
    // Paths.
    {"path:resolve_directory", {}},
    {"path:resolve", {}},
    {"path:join", {}},
    {"path:normalize", {}},
    {"path:basename", {}},
    {"path:dirname", {}},
    {"path:extname", {}},
    {"path:is_absolute", {}},
    // Images.
    {"image:new", {}},
    {"image:from_bytes", {}},
    {"image:from_path", {}},
    {"image:rgba", {}},
    {"image:size", {}},
    // Resources.
    {"resources:close", {}},
    // Menus.
    {"menu:new", {}},
    {"menu:create_default", {}},
    {"menu:get", {}},
    {"menu:items", {}},
    {"menu:append", {}},
    {"menu:prepend", {}},
    {"menu:insert", {}},
    {"menu:remove", {}},
    {"menu:remove_at", {}},
    {"menu:text", {}},
    {"menu:set_text", {}},
    {"menu:set_icon", {}},
    {"menu:set_accelerator", {}},
    {"menu:is_checked", {}},
    {"menu:set_checked", {}},
    {"menu:is_enabled", {}},
    {"menu:set_enabled", {}},
    {"menu:popup", {}},
    {"menu:set_as_app_menu", {}},
    {"menu:set_as_window_menu", {}},
    {"menu:set_as_windows_menu_for_nsapp", {}},
    {"menu:set_as_help_menu_for_nsapp", {}},
    // The tray.
    {"tray:new", {}},
    {"tray:get_by_id", {}},
    {"tray:remove_by_id", {}},
    {"tray:set_icon", {}},
    {"tray:set_icon_as_template", {}},
    {"tray:set_menu", {}},
    {"tray:set_show_menu_on_left_click", {}},
    {"tray:set_title", {}},
    {"tray:set_tooltip", {}},
    {"tray:set_visible", {}},
    {"tray:set_temp_dir_path", {}},
    // HTTP, each command under its own scope (all five hold the same URLs).
    {"http:fetch", 1},
    {"http:fetch_cancel", 2},
    {"http:fetch_send", 3},
    {"http:fetch_read_body", 4},
    {"http:fetch_cancel_body", 5},
    // The key-value store.
    {"store:load", {}},
    {"store:get_store", {}},
    {"store:get", {}},
    {"store:set", {}},
    {"store:has", {}},
    {"store:delete", {}},
    {"store:clear", {}},
    {"store:reset", {}},
    {"store:keys", {}},
    {"store:values", {}},
    {"store:entries", {}},
    {"store:length", {}},
    {"store:reload", {}},
    {"store:save", {}},
    // The opener.
    {"opener:open_url", {}},
    {"opener:reveal_item_in_dir", {}},
};

// Adding or removing a record breaks the build until this count, and the count in the header's
// comment, are changed with it.
static_assert(std::size(kGranted) == 114);

// The comparison is exact and case-sensitive against the two labels, so a window labelled, say,
// "pet2" or "Pet" is not granted.
bool window_granted(std::string_view label) {
  return std::ranges::find(kGrantedWindows, label) != std::end(kGrantedWindows);
}

}  // namespace

// The comparison is byte for byte, so an origin with a trailing slash or in different letter case
// counts as remote.
OriginKind origin_kind(std::string_view origin) {
  return origin == kAppOrigin ? OriginKind::kLocal : OriginKind::kRemote;
}

std::span<const GrantRecord> granted_commands() { return kGranted; }

// The caller is checked before the command, so a remote page or another window gets nullptr even
// for a granted command, exactly as for an unknown one. The search runs the table front to back
// and returns a pointer into the static table, which stays valid for the whole run.
const GrantRecord* find_grant(const CallContext& ctx, std::string_view command) {
  if (origin_kind(ctx.origin) != OriginKind::kLocal || !window_granted(ctx.window_label)) {
    return nullptr;
  }
  auto it = std::ranges::find(kGranted, command, &GrantRecord::command);
  return it == std::end(kGranted) ? nullptr : &*it;
}

// The std::string converts to the view that find_grant takes. For a command "fs:read" the refusal
// reads "Command fs:read not allowed by ACL".
Result<void> check_acl(const CallContext& ctx, const std::string& command) {
  if (find_grant(ctx, command) != nullptr) return {};
  return Failure{"Command " + command + " not allowed by ACL"};
}

}  // namespace mivodesk_lib::grant
