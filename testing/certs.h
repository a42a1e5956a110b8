#pragma once
// Test certificates: a CA of our own and certificates it signs, written as PEM files.
//
//   testing::TempDir dir;
//   testing::CertMaker certs(dir.path());
//   auto server = certs.Server();                  // 127.0.0.1, ::1 and localhost, valid
//   auto expired = certs.Server({.expired = true});
//   auto other = certs.Server({.hosts = {"other.test"}});       // wrong host for 127.0.0.1
//   auto stranger = certs.Server({.unknownCA = true});          // signed by a CA nobody trusts
//   auto client = certs.Client("alice");                        // for client authentication
//   std::string p12 = certs.Pkcs12(client, "secret", /*legacy=*/true);
//
// Keys are EC P-256 (fast to make). certs.CAFile() is the root to trust.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::testing {

struct CertFiles {
  std::string certFile{};  // PEM: the certificate, followed by its intermediate when it has one
  std::string keyFile{};   // PEM: the unencrypted PKCS#8 key
  std::string certPEM{};   // the end-entity certificate alone
  std::string derFile{};   // the end-entity certificate in DER form
};

struct CertOptions {
  std::vector<std::string> hosts = {"127.0.0.1", "::1", "localhost"};  // DNS names or IPs
  std::string commonName{};     // defaults to the first host
  bool expired = false;       // validity ended yesterday
  bool unknownCA = false;     // signed by a second CA that is not CAFile()
  bool selfSigned = false;    // its own issuer
  bool intermediate = false;  // signed by an intermediate CA, which the cert file also holds
  bool client = false;        // extended key usage client authentication instead of server
};

class CertMaker {
 public:
  explicit CertMaker(const std::filesystem::path& dir);
  ~CertMaker();
  CertMaker(const CertMaker&) = delete;
  CertMaker& operator=(const CertMaker&) = delete;

  const std::string& CAFile() const { return caFile_; }
  const std::string& CAPEM() const { return caPEM_; }
  // The root of the unknown CA (trust it to make unknownCA certificates valid).
  const std::string& OtherCAFile() const { return otherCAFile_; }

  CertFiles Server(CertOptions o = {});
  CertFiles Client(std::string_view commonName);

  // A PKCS#12 file of the pair (and the CA) made with the openssl command; legacy uses the old
  // RC2/3DES encryption. An empty password makes a file without one.
  std::string Pkcs12(const CertFiles& pair, std::string_view password, bool legacy);
  // The key re-written in the legacy PEM encryption (a DEK-Info header) under the passphrase.
  std::string EncryptedKey(const CertFiles& pair, std::string_view passphrase);

 private:
  struct Impl;
  Impl* impl_;
  std::filesystem::path dir_;
  std::string caFile_{}, caPEM_{}, otherCAFile_{};
  int serial_ = 1;
};

}  // namespace corvane::testing
