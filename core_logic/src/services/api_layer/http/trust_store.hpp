#pragma once
// The roots an HTTP client trusts, read once when the client is made: the certificate bundle and
// folder libcurl was built to use (the system's roots) plus an optional extra PEM file from
// configuration. Every TLS connection of the client verifies against this one store, so opening
// a connection reads and parses no certificate (the bundle alone takes tens of milliseconds on
// the thread that drives every transfer). Copies share the store; OpenSSL locks it, so it may be
// used from several threads at once.

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include "support/core_error.hpp"

namespace fellgrove::http {

class TrustStore {
 public:
  // Fails (Internal) when the extra file cannot be read or holds no certificate. A missing system
  // bundle is no failure here: connections to sites it would have vouched for fail verification.
  static Result<TrustStore> load(const std::optional<std::filesystem::path>& extra_ca_file);

  // Makes the store the one `context` verifies peers against (shared, not copied).
  void install(SSL_CTX* context) const;

 private:
  struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
  };
  explicit TrustStore(std::shared_ptr<X509_STORE> store) : store_(std::move(store)) {}
  std::shared_ptr<X509_STORE> store_;
};

}  // namespace fellgrove::http
