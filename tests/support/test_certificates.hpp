#pragma once
// A throw-away certificate authority for TLS tests: a fresh P-256 CA made at construction, and
// server certificates it issues for loopback names and addresses. Tests hand the CA's PEM file
// to the code under test the way configuration would (an extra trusted root), so TLS
// verification stays on. Not thread-safe; make one per test.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fellgrove::testing {

struct TlsIdentity {
  std::string certificate_pem;
  std::string private_key_pem;
};

class TestCertificateAuthority {
 public:
  TestCertificateAuthority();
  ~TestCertificateAuthority();
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

  std::string ca_pem() const;
  // Writes the CA certificate as "test-ca.pem" into `folder` and returns its path.
  std::filesystem::path write_ca_file(const std::filesystem::path& folder) const;
  // A server certificate for these DNS names and IP addresses (subject alternative names).
  TlsIdentity issue(const std::vector<std::string>& dns_names, const std::vector<std::string>& ip_addresses) const;

 private:
  struct Keys;
  std::unique_ptr<Keys> keys_;
};

}  // namespace fellgrove::testing
