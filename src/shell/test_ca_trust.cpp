#include "shell/test_ca_trust.h"

#include <memory>
#include <string>

#include <gio/gio.h>

#include "config/build_settings.h"
#include "runtime/main_thread.h"
#include "runtime/task_runtime.h"
#include "shell/gobject_ptr.h"

namespace mivodesk_lib {
namespace {

struct GErrorFree {
  void operator()(GError* error) const {
    if (error != nullptr) g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GUriUnref {
  void operator()(GUri* uri) const {
    if (uri != nullptr) g_uri_unref(uri);
  }
};

// The TLS connection checks the server against the test CA only, so a
// handshake succeeds exactly when the certificate chains to it and names the host.
void use_test_database(GSocketClient*, GSocketClientEvent event, GSocketConnectable*,
                       GIOStream* connection, gpointer database) {
  if (event == G_SOCKET_CLIENT_TLS_HANDSHAKING && G_IS_TLS_CONNECTION(connection)) {
    g_tls_connection_set_database(G_TLS_CONNECTION(connection), G_TLS_DATABASE(database));
  }
}

// The certificate of host:port when it passes the test CA; null otherwise.
// Blocks on the network, so it runs on a worker.
std::shared_ptr<GTlsCertificate> verified_certificate(const std::string& host, guint16 port,
                                                      GTlsDatabase* database) {
  auto client = adopt(g_socket_client_new());
  g_socket_client_set_tls(client.get(), TRUE);
  g_socket_client_set_timeout(client.get(), 5);
  g_signal_connect(client.get(), "event", G_CALLBACK(use_test_database), database);
  GError* raw = nullptr;
  auto connection =
      adopt(g_socket_client_connect_to_host(client.get(), host.c_str(), port, nullptr, &raw));
  GErrorPtr error(raw);
  if (!connection || !G_IS_TCP_WRAPPER_CONNECTION(connection.get())) return nullptr;
  GIOStream* tls =
      g_tcp_wrapper_connection_get_base_io_stream(G_TCP_WRAPPER_CONNECTION(connection.get()));
  if (!G_IS_TLS_CONNECTION(tls)) return nullptr;
  GTlsCertificate* peer = g_tls_connection_get_peer_certificate(G_TLS_CONNECTION(tls));
  if (peer == nullptr) return nullptr;
  g_object_ref(peer);
  g_io_stream_close(G_IO_STREAM(connection.get()), nullptr, nullptr);
  return {peer, g_object_unref};
}

}  // namespace

void trust_test_ca_in_web_engine(WebKitWebContext* context) {
  if constexpr (!build_settings::kTestBuild) return;
  const std::string ca_file = build_settings::kTestCaFile;
  if (ca_file.empty()) return;
  std::unique_ptr<GUri, GUriUnref> origin(
      g_uri_parse(build_settings::kCloudOrigin, G_URI_FLAGS_NONE, nullptr));
  if (!origin || g_strcmp0(g_uri_get_scheme(origin.get()), "https") != 0) return;
  const char* host_part = g_uri_get_host(origin.get());
  if (host_part == nullptr) return;
  const std::string host = host_part;
  const int port = g_uri_get_port(origin.get()) > 0 ? g_uri_get_port(origin.get()) : 443;

  GError* raw = nullptr;
  std::shared_ptr<GTlsDatabase> database(g_tls_file_database_new(ca_file.c_str(), &raw),
                                         [](GTlsDatabase* db) {
                                           if (db != nullptr) g_object_unref(db);
                                         });
  GErrorPtr error(raw);
  if (!database) return;

  // The web context lives as long as the process, so the pointer stays good.
  runtime::spawn_task([context, host, port, database] {
    auto certificate = verified_certificate(host, static_cast<guint16>(port), database.get());
    if (!certificate) return;
    runtime::run_on_main_thread([context, host, certificate] {
      webkit_web_context_allow_tls_certificate_for_host(context, certificate.get(), host.c_str());
    });
  });
}

}  // namespace mivodesk_lib
