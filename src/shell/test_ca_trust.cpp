#include "shell/test_ca_trust.h"

#include <memory>
#include <string>

#include <gio/gio.h>

#include "config/build_settings.h"
#include "core/owned.h"
#include "runtime/main_thread.h"
#include "runtime/task_runtime.h"

namespace mivodesk_lib {
namespace {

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

// One probe at a time, again every two seconds until a certificate is
// trusted, so a service started after the app is trusted too. Only the main
// thread touches this.
struct TrustProbe {
  WebKitWebContext* context = nullptr;  // lives as long as the process
  std::string host;
  guint16 port = 443;
  std::shared_ptr<GTlsDatabase> database;
  bool busy = false;
  bool trusted = false;
};

constexpr guint kRetrySeconds = 2;

void start_probe(TrustProbe* probe) {
  probe->busy = true;
  auto spawned = runtime::spawn_task(
      [probe, host = probe->host, port = probe->port, database = probe->database] {
        auto certificate = verified_certificate(host, port, database.get());
        runtime::run_on_main_thread([probe, certificate] {
          probe->busy = false;
          if (!certificate || probe->trusted) return;
          webkit_web_context_allow_tls_certificate_for_host(probe->context, certificate.get(),
                                                            probe->host.c_str());
          probe->trusted = true;
        });
      });
  // No thread for the probe now: the next retry tries again.
  if (!spawned) probe->busy = false;
}

gboolean on_retry(gpointer data) {
  auto* probe = static_cast<TrustProbe*>(data);
  if (probe->trusted) return G_SOURCE_REMOVE;
  if (!probe->busy) start_probe(probe);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void trust_test_ca_in_web_engine(WebKitWebContext* context) {
  if constexpr (!build_settings::kTestBuild) return;
  const std::string ca_file = build_settings::kTestCaFile;
  if (ca_file.empty()) return;
  GUriPtr origin(g_uri_parse(build_settings::kCloudOrigin, G_URI_FLAGS_NONE, nullptr));
  if (!origin || g_strcmp0(g_uri_get_scheme(origin.get()), "https") != 0) return;
  const char* host = g_uri_get_host(origin.get());
  if (host == nullptr) return;

  GError* raw = nullptr;
  std::shared_ptr<GTlsDatabase> database(g_tls_file_database_new(ca_file.c_str(), &raw),
                                         [](GTlsDatabase* db) {
                                           if (db != nullptr) g_object_unref(db);
                                         });
  GErrorPtr error(raw);
  if (!database) return;

  static std::unique_ptr<TrustProbe> probe;
  if (probe) return;
  probe = std::make_unique<TrustProbe>();
  probe->context = context;
  probe->host = host;
  probe->port =
      static_cast<guint16>(g_uri_get_port(origin.get()) > 0 ? g_uri_get_port(origin.get()) : 443);
  probe->database = std::move(database);
  start_probe(probe.get());
  g_timeout_add_seconds(kRetrySeconds, on_retry, probe.get());
}

}  // namespace mivodesk_lib
