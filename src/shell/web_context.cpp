#include "shell/web_context.h"

#include <string>

#include "config/app_config.h"
#include "config/app_dirs.h"
#include "config/build_settings.h"
#include "shell/asset_scheme.h"
#include "shell/test_ca_trust.h"
#include "shell/window_registry.h"

namespace mivodesk_lib {
namespace {

void disable_feature(WebKitSettings* settings, WebKitFeatureList* features, const char* id) {
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), id) == 0) {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
      return;
    }
  }
}

// Test builds only: a WebDriver session drives the app's own views. Its
// browsing contexts are the windows' views in the configuration's order (the
// pet window's first, then the panel's).
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto* served = static_cast<std::size_t*>(data);
  const auto& windows = app_config().windows;
  if (*served >= windows.size()) return nullptr;
  return window_registry().web_view(windows[(*served)++].label);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  static std::size_t served = 0;
  served = 0;
  Owned<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), "mivo");
  webkit_application_info_set_version(info.get(), build_settings::kVersionMajor,
                                      build_settings::kVersionMinor, build_settings::kVersionPatch);
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), &served);
}

// The pet page draws 48 frames a second, and each frame's script leaves a
// little garbage. The script engine's frequent small collections promote what
// is still in use at that moment, and only a full collection frees it; in a
// page as small as the pet's the engine leaves that for tens of minutes, so
// the pet's web process grew by about 100 MiB an hour before a full
// collection brought it back. With these settings a web process that passes
// 80 MiB releases what it can, and at 90 MiB collects its script heap in
// full; the pages need about 70 MiB. No process is ever killed for its size.
Owned<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free>
page_memory_pressure_settings() {
  Owned<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free> settings(
      webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_memory_limit(settings.get(), 100);  // MiB
  // The strict threshold first: the engine takes a conservative threshold only
  // below the strict one in force, and its default strict one is 0.5.
  webkit_memory_pressure_settings_set_strict_threshold(settings.get(), 0.9);
  webkit_memory_pressure_settings_set_conservative_threshold(settings.get(), 0.8);
  webkit_memory_pressure_settings_set_kill_threshold(settings.get(), 0);
  webkit_memory_pressure_settings_set_poll_interval(settings.get(), 30);
  return settings;
}

}  // namespace

GObjectPtr<WebKitWebContext> create_web_context(const AssetTable& assets) {
  // Start-up has made both folders user-only before this.
  const std::string data_dir = app_data_dir().string();
  const std::string cache_dir = app_cache_dir().string();
  auto manager = adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  auto context = adopt(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                   "memory-pressure-settings", page_memory_pressure_settings().get(), nullptr)));
  register_asset_scheme(context.get(), assets);
  if constexpr (build_settings::kTestBuild) {
    webkit_web_context_set_automation_allowed(context.get(), TRUE);
    g_signal_connect(context.get(), "automation-started", G_CALLBACK(on_automation_started),
                     nullptr);
    trust_test_ca_in_web_engine(context.get());
  }
  return context;
}

GObjectPtr<WebKitSettings> create_web_settings() {
  auto settings = adopt(webkit_settings_new());
  WebKitSettings* s = settings.get();
  webkit_settings_set_enable_developer_extras(s, build_settings::kTestBuild);
  webkit_settings_set_media_playback_requires_user_gesture(s, FALSE);
  webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
  Owned<WebKitFeatureList, webkit_feature_list_unref> features(webkit_settings_get_all_features());
  // The hidden panel keeps its sign-in polling and countdown at full rate.
  disable_feature(s, features.get(), "HiddenPageDOMTimerThrottling");
  // Accelerated canvas drawing smears semi-transparent pixels over a
  // transparent window; software drawing with composited layers keeps them right.
  disable_feature(s, features.get(), "CanvasUsesAcceleratedDrawing");
  return settings;
}

}  // namespace mivodesk_lib
