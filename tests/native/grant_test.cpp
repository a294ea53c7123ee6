/*
 * Checks the command grant from two sides: `check_acl` against a table of window, origin and
 * command triples, and the resolved list from `granted_commands()` and `find_grant`. A call is
 * granted here only when the window, origin and command all match exactly; case, trailing spaces,
 * a trailing slash and empty strings are all refused. The list must hold 114 distinct commands
 * across a fixed set of groups, and scope references appear only on the five http fetch commands.
 */
#include "config/grant.h"

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace mivodesk_lib::grant {
namespace {

// One row: window and origin form the caller context given to `check_acl`, and `granted` is the
// expected outcome.
struct Case {
  const char* window;
  const char* origin;
  const char* command;
  bool granted;
};

TEST(Grant, ChecksCommandWindowAndOrigin) {
  const Case cases[] = {
      // What the pages use, from both windows.
      {"pet", "mivo://app", "window:current_monitor", true},
      {"pet", "mivo://app", "window:outer_position", true},
      {"pet", "mivo://app", "window:outer_size", true},
      {"pet", "mivo://app", "window:start_dragging", true},
      {"panel", "mivo://app", "window:start_dragging", true},
      {"panel", "mivo://app", "window:internal_toggle_maximize", true},
      {"panel", "mivo://app", "event:emit", true},
      {"pet", "mivo://app", "event:listen", true},
      {"panel", "mivo://app", "store:load", true},
      {"panel", "mivo://app", "opener:open_url", true},
      {"pet", "mivo://app", "http:fetch", true},
      {"panel", "mivo://app", "http:fetch_cancel_body", true},
      // Window operations outside the grant.
      {"pet", "mivo://app", "window:set_background_color", false},
      {"pet", "mivo://app", "window:close", false},
      {"panel", "mivo://app", "window:set_decorations", false},
      {"pet", "mivo://app", "window:set_always_on_top", false},
      {"panel", "mivo://app", "window:set_focus", false},
      {"panel", "mivo://app", "window:minimize", false},
      {"panel", "mivo://app", "window:create", false},
      // Names that are not shell commands, or only look like one.
      {"pet", "mivo://app", "toggle_pet_panel", false},
      {"pet", "mivo://app", "http:Fetch", false},
      {"pet", "mivo://app", "http:fetch ", false},
      {"pet", "mivo://app", "", false},
      // Another window.
      {"embed", "mivo://app", "window:current_monitor", false},
      {"Pet", "mivo://app", "window:current_monitor", false},
      {"pet ", "mivo://app", "http:fetch", false},
      {"", "mivo://app", "http:fetch", false},
      // Another origin, in a granted window.
      {"pet", "http://evil.example", "http:fetch", false},
      {"panel", "https://mivo.im", "store:load", false},
      {"pet", "null", "window:outer_position", false},
      {"pet", "mivo://app/", "window:outer_position", false},
      {"pet", "", "window:outer_position", false},
  };
  for (const auto& c : cases) {
    // Tags any failure with the row's values, so a broken expectation shows which case failed.
    SCOPED_TRACE(std::string(c.window) + " " + c.origin + " " + c.command);
    auto allowed = check_acl({c.window, c.origin}, c.command);
    if (c.granted) {
      EXPECT_TRUE(allowed.ok());
    } else {
      // ASSERT stops the row here, so `error()` is read only on a refused result.
      ASSERT_FALSE(allowed.ok());
      // The refusal text names only the command, whatever window or origin caused it; for example
      // "Command window:close not allowed by ACL".
      EXPECT_EQ(allowed.error(), "Command " + std::string(c.command) + " not allowed by ACL");
    }
  }
}

TEST(Grant, HoldsTheResolvedList) {
  std::set<std::string> groups_seen;
  std::set<std::string_view> names;
  std::map<std::string_view, int> scopes;
  for (const auto& record : granted_commands()) {
    // `insert` reports false on a repeat, so a duplicate command fails and is printed.
    EXPECT_TRUE(names.insert(record.command).second) << record.command;
    // The group is the text before the first colon, so "http:fetch" gives "http". A name with no
    // colon yields npos, and the whole name becomes its group.
    groups_seen.insert(std::string(record.command.substr(0, record.command.find(':'))));
    // Only records carrying a scope reference enter the map, which must then equal the five fetch
    // entries exactly.
    if (record.scope_ref) scopes[record.command] = *record.scope_ref;
  }
  EXPECT_EQ(names.size(), 114u);
  EXPECT_EQ(groups_seen,
            (std::set<std::string>{"app", "event", "http", "image", "menu", "opener", "path",
                                   "resources", "store", "tray", "webview", "window"}));
  EXPECT_EQ(scopes, (std::map<std::string_view, int>{{"http:fetch", 1},
                                                     {"http:fetch_cancel", 2},
                                                     {"http:fetch_send", 3},
                                                     {"http:fetch_read_body", 4},
                                                     {"http:fetch_cancel_body", 5}}));
  const GrantRecord* record = find_grant({"panel", "mivo://app"}, "http:fetch_send");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->scope_ref, 3);
}

}  // namespace
}  // namespace mivodesk_lib::grant
