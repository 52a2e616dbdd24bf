#include "services/api_layer/http/trust_store.hpp"

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>

namespace fellgrove::http {

namespace {

// The bundle file and folder libcurl uses when a request names none.
struct BuiltInRoots {
  std::string file;
  std::string folder;
};

BuiltInRoots built_in_roots() {
  BuiltInRoots roots;
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return roots;
  char* text = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &text) == CURLE_OK && text != nullptr) roots.file = text;
  text = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_CAPATH, &text) == CURLE_OK && text != nullptr) roots.folder = text;
  curl_easy_cleanup(easy);
  return roots;
}

Status add_ca_file(X509_STORE* store, const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return fail(CoreError::internal(fmt::format("Unable to read CA file '{}'", path.string())));
  std::stringstream text;
  text << file.rdbuf();
  std::string pem = text.str();
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                &BIO_free);
  int added = 0;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store, cert);  // takes its own reference
    X509_free(cert);
    ++added;
  }
  ERR_clear_error();  // the end of the text reads as an error
  if (added == 0) return fail(CoreError::internal(fmt::format("CA file '{}' holds no PEM certificate", path.string())));
  return {};
}

}  // namespace

Result<TrustStore> TrustStore::load(const std::optional<std::filesystem::path>& extra_ca_file) {
  std::shared_ptr<X509_STORE> store(X509_STORE_new(), StoreFree{});
  if (!store) return fail(CoreError::internal("Failed to create the certificate store"));
  const BuiltInRoots roots = built_in_roots();
  if (!roots.file.empty()) X509_STORE_load_file(store.get(), roots.file.c_str());
  // A hashed folder is looked up by issuer as a chain needs it, not read now.
  if (!roots.folder.empty()) X509_STORE_load_path(store.get(), roots.folder.c_str());
  ERR_clear_error();
  if (extra_ca_file) {
    if (auto added = add_ca_file(store.get(), *extra_ca_file); !added) return fail(added.error());
  }
  // As libcurl sets up a store of its own: a trusted intermediate ends a chain too.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
  return TrustStore(std::move(store));
}

void TrustStore::install(SSL_CTX* context) const { SSL_CTX_set1_cert_store(context, store_.get()); }

}  // namespace fellgrove::http
