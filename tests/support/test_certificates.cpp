/*
 * Builds short-lived X.509 certificates in memory with OpenSSL and hands them out as PEM text. The
 * constructor makes a key and a self-signed CA certificate, and both stay in `Keys` for the
 * authority's lifetime. Each issued server certificate gets a new key, names the CA as issuer and
 * is signed with the CA's key. Extensions go in before signing, since the signature covers them.
 */
#include "test_certificates.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <stdexcept>

namespace fellgrove::testing {

namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

EVP_PKEY* new_key() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  check(key != nullptr, "key generation failed");
  return key;
}

// `issuer` supplies what some values are computed from: "keyid" copies the issuer's subject key
// identifier, so the CA must already carry one. X509_add_ext stores a copy, hence the free here.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "extension failed");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Returns an unsigned certificate the caller must free; a null `issuer_cert` makes it self-issued.
X509* new_certificate(EVP_PKEY* key, const char* common_name, long serial, X509* issuer_cert) {
  X509* cert = X509_new();
  // Versions count from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Valid from an hour ago, so a slightly slow clock still accepts it, until 30 days from now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400L * 30);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509_set_issuer_name(cert, issuer_cert != nullptr ? X509_get_subject_name(issuer_cert) : name);
  return cert;
}

std::string pem_of(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  // The BIO owns `data`, so the text is copied out before the BIO is freed.
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return pem;
}

std::string pem_of(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return pem;
}

}  // namespace

struct TestCertificateAuthority::Keys {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  // Both frees accept null, so a constructor that throws halfway still cleans up.
  ~Keys() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

TestCertificateAuthority::TestCertificateAuthority() : keys_(std::make_unique<Keys>()) {
  keys_->key = new_key();
  keys_->cert = new_certificate(keys_->key, "Fellgrove Test CA", 1, nullptr);
  add_extension(keys_->cert, keys_->cert, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(keys_->cert, keys_->cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(keys_->cert, keys_->cert, NID_subject_key_identifier, "hash");
  check(X509_sign(keys_->cert, keys_->key, EVP_sha256()) > 0, "CA signing failed");
}

// Defined here because unique_ptr can only delete `Keys` where the type is complete.
TestCertificateAuthority::~TestCertificateAuthority() = default;

std::string TestCertificateAuthority::ca_pem() const { return pem_of(keys_->cert); }

std::filesystem::path TestCertificateAuthority::write_ca_file(const std::filesystem::path& folder) const {
  auto path = folder / "test-ca.pem";
  // The temporary stream closes at the end of this statement, so the file is written out before
  // its path is returned.
  std::ofstream(path, std::ios::binary) << ca_pem();
  return path;
}

TlsIdentity TestCertificateAuthority::issue(const std::vector<std::string>& dns_names,
                                            const std::vector<std::string>& ip_addresses) const {
  // Shared by all authorities in the process; the first certificate gets 101, clear of the CA's
  // own 1.
  static long serial = 100;
  EVP_PKEY* key = new_key();
  X509* cert = new_certificate(key, dns_names.empty() ? "loopback" : dns_names.front().c_str(), ++serial, keys_->cert);
  std::string names;
  // GCC 12 takes the standard library's inlined copy in "literal" + string for an overlapping one
  // (a false -Wrestrict of that compiler).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  for (const auto& dns : dns_names) names += (names.empty() ? "" : ",") + std::string("DNS:") + dns;
  for (const auto& ip : ip_addresses) names += (names.empty() ? "" : ",") + std::string("IP:") + ip;
#pragma GCC diagnostic pop
  add_extension(cert, keys_->cert, NID_basic_constraints, "critical,CA:FALSE");
  add_extension(cert, keys_->cert, NID_ext_key_usage, "serverAuth");
  add_extension(cert, keys_->cert, NID_authority_key_identifier, "keyid");
  if (!names.empty()) add_extension(cert, keys_->cert, NID_subject_alt_name, names);
  check(X509_sign(cert, keys_->key, EVP_sha256()) > 0, "certificate signing failed");
  TlsIdentity identity{pem_of(cert), pem_of(key)};
  X509_free(cert);
  EVP_PKEY_free(key);
  return identity;
}

}  // namespace fellgrove::testing
