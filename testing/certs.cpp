/*
 * Makes throwaway X.509 certificates with OpenSSL and writes them, with their keys, into the
 * folder given to the constructor. The constructor builds three authorities: a root, an unrelated
 * second root, and an intermediate signed by the first. Server picks an issuer among them and has
 * makeCert sign a leaf; Client is Server with the client flag and no hosts. Pkcs12 and
 * EncryptedKey read the files a CertFiles names, so those must still exist when they are called.
 * The counter serial_ supplies both serial numbers and file names, which keeps the names distinct
 * within one maker.
 */
#include "testing/certs.h"

#include "core/base/openssl.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <spawn.h>
#include <sys/wait.h>

#include <arpa/inet.h>
#include <fcntl.h>

#include <fstream>
#include <stdexcept>

extern char** environ;

namespace corvane::testing {
namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("certificate maker: ") + what);
}

EVP_PKEY* newKey() {
  EVP_PKEY* k = EVP_EC_gen("P-256");
  check(k != nullptr, "EC key");
  return k;
}

std::string pemOf(X509* c) {
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(b, c);
  return base::TakeBIOText(b);
}

// With no cipher and no passphrase the key is written in the clear, so Pkcs12 and EncryptedKey can
// read it back without a password.
std::string keyPEM(EVP_PKEY* k) {
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(b, k, nullptr, nullptr, 0, nullptr, nullptr);
  return base::TakeBIOText(b);
}

void writeFile(const std::filesystem::path& p, std::string_view data) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(data.data(), std::streamsize(data.size()));
  // Catches a failed open as well, since writing to an unopened stream leaves it failed.
  check(bool(f), "write file");
}

// The value is in OpenSSL's configuration syntax. Values such as "hash" and "keyid:always" are
// worked out from the two certificates in the context, so the subject's public key must be set
// before this is called for them.
void addExt(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  // X509_add_ext stores a copy, so this one is still ours to free.
  X509_EXTENSION_free(ext);
}

bool isIP(const std::string& h) {
  // Sixteen bytes hold the longer form, an IPv6 address; only the success of the parse is used.
  unsigned char buf[16];
  return inet_pton(AF_INET, h.c_str(), buf) == 1 || inet_pton(AF_INET6, h.c_str(), buf) == 1;
}

// Owns its key and certificate. Both free functions accept null, so a half-filled authority can be
// destroyed, but a copy would free the same objects twice: pass it by reference or pointer.
struct Authority {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  ~Authority() {
    EVP_PKEY_free(key);
    X509_free(cert);
  }
};

// Makes a certificate for `key` with subject CN=cn, signed by issuer (itself when null).
X509* makeCert(EVP_PKEY* key, const std::string& cn, const Authority* issuer, int serial,
               bool ca, bool expired, bool client, const std::vector<std::string>& hosts) {
  X509* c = X509_new();
  // The field counts from zero, so 2 means version 3, the version that allows extensions.
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
  // An expired certificate ran from 30 days ago to one day ago, so it fails on its end date and
  // not on its start.
  if (expired) {
    X509_gmtime_adj(X509_getm_notBefore(c), -86400L * 30);
    X509_gmtime_adj(X509_getm_notAfter(c), -86400L);
  } else {
    // Starting an hour back keeps a slightly slow clock from finding the certificate not yet
    // valid.
    X509_gmtime_adj(X509_getm_notBefore(c), -3600L);
    X509_gmtime_adj(X509_getm_notAfter(c), 86400L * 365);
  }
  X509_set_pubkey(c, key);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Corvane Tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  // Without an issuer the certificate names itself here and is signed with its own key below,
  // which makes it self-signed.
  X509* issuerCert = issuer ? issuer->cert : c;
  X509_set_issuer_name(c, X509_get_subject_name(issuerCert));
  if (ca) {
    addExt(c, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
    addExt(c, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign,digitalSignature");
  } else {
    addExt(c, issuerCert, NID_basic_constraints, "critical,CA:FALSE");
    addExt(c, issuerCert, NID_ext_key_usage, client ? "clientAuth" : "serverAuth");
    std::string san;
    for (const auto& h : hosts) {
      if (!san.empty()) san += ",";
      san += (isIP(h) ? "IP:" : "DNS:") + h;
    }
    if (!san.empty()) addExt(c, issuerCert, NID_subject_alt_name, san);
  }
  addExt(c, issuerCert, NID_subject_key_identifier, "hash");
  // The authority identifier is taken from the issuer's subject key identifier, which the line
  // above gives to each certificate made here.
  if (issuer) addExt(c, issuerCert, NID_authority_key_identifier, "keyid:always");
  // Signing comes last because the signature covers everything set above. X509_sign returns the
  // signature's length, or 0 on failure.
  check(X509_sign(c, issuer ? issuer->key : key, EVP_sha256()) > 0, "sign");
  return c;
}

void makeAuthority(Authority& a, const std::string& cn, const Authority* parent, int serial) {
  a.key = newKey();
  a.cert = makeCert(a.key, cn, parent, serial, true, false, false, {});
}

// Starts the program directly, without a shell, so spaces and quotes in paths or passwords need no
// escaping. Returns its exit code, or -1 when it cannot be started or is ended by a signal.
int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // A program that reads standard input meets its end at once instead of waiting.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&fa);
    return -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace

struct CertMaker::Impl {
  Authority root, other, intermediate;
};

CertMaker::CertMaker(const std::filesystem::path& dir) : impl_(new Impl), dir_(dir) {
  // The root must exist before the intermediate it signs. The three authorities take serials 1 to
  // 3, so the first certificate from Server gets 4.
  makeAuthority(impl_->root, "Corvane Test Root CA", nullptr, serial_++);
  makeAuthority(impl_->other, "Unknown Test CA", nullptr, serial_++);
  makeAuthority(impl_->intermediate, "Corvane Test Intermediate CA", &impl_->root, serial_++);
  caPEM_ = pemOf(impl_->root.cert);
  caFile_ = (dir_ / "ca.pem").string();
  writeFile(caFile_, caPEM_);
  otherCAFile_ = (dir_ / "other-ca.pem").string();
  writeFile(otherCAFile_, pemOf(impl_->other.cert));
}

// Impl is complete only in this source file, so the delete has to stand here and not in the
// header.
CertMaker::~CertMaker() { delete impl_; }

CertFiles CertMaker::Server(CertOptions o) {
  EVP_PKEY* key = newKey();
  std::string cn = !o.commonName.empty() ? o.commonName : (o.hosts.empty() ? "test" : o.hosts[0]);
  const Authority* issuer = &impl_->root;
  // When several flags are set the last test wins: selfSigned beats intermediate, which beats
  // unknownCA.
  if (o.unknownCA) issuer = &impl_->other;
  if (o.intermediate) issuer = &impl_->intermediate;
  if (o.selfSigned) issuer = nullptr;
  X509* cert = makeCert(key, cn, issuer, serial_, false, o.expired, o.client, o.hosts);
  // The serial moves on only here, so the certificate and its files share a number: serial 4 gives
  // server-4.pem, server-4.key and server-4.der.
  std::string base = (o.client ? "client-" : "server-") + std::to_string(serial_++);
  CertFiles f;
  f.certPEM = pemOf(cert);
  f.certFile = (dir_ / (base + ".pem")).string();
  f.keyFile = (dir_ / (base + ".key")).string();
  f.derFile = (dir_ / (base + ".der")).string();
  // The leaf goes first and its signer after it, the order TLS libraries expect in a chain file.
  writeFile(f.certFile, o.intermediate ? f.certPEM + pemOf(impl_->intermediate.cert) : f.certPEM);
  writeFile(f.keyFile, keyPEM(key));
  // A null pointer makes i2d_X509 allocate the buffer itself, hence the OPENSSL_free below.
  unsigned char* der = nullptr;
  int n = i2d_X509(cert, &der);
  writeFile(f.derFile, std::string_view(reinterpret_cast<char*>(der), size_t(n)));
  OPENSSL_free(der);
  X509_free(cert);
  EVP_PKEY_free(key);
  return f;
}

CertFiles CertMaker::Client(std::string_view commonName) {
  // The hosts are emptied on purpose: the defaults would put the loopback names into the client's
  // certificate.
  return Server({.hosts = {}, .commonName = std::string(commonName), .client = true});
}

std::string CertMaker::Pkcs12(const CertFiles& pair, std::string_view password, bool legacy) {
  std::string out = (dir_ / ("bundle-" + std::to_string(serial_++) + ".p12")).string();
  std::vector<std::string> args = {"openssl", "pkcs12", "-export", "-in", pair.certFile,
                                   "-inkey", pair.keyFile, "-certfile", caFile_, "-out", out,
                                   "-passout", "pass:" + std::string(password)};
  if (legacy) args.push_back("-legacy");
  // NONE leaves both the key and the certificates unencrypted, so nothing in the bundle depends on
  // the empty password but its integrity check.
  if (password.empty()) {
    args.push_back("-keypbe");
    args.push_back("NONE");
    args.push_back("-certpbe");
    args.push_back("NONE");
    args.push_back("-nomaciter");
  }
  check(run(args) == 0, "openssl pkcs12");
  return out;
}

std::string CertMaker::EncryptedKey(const CertFiles& pair, std::string_view passphrase) {
  BIO* in = BIO_new_file(pair.keyFile.c_str(), "r");
  check(in != nullptr, "read key");
  EVP_PKEY* key = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
  BIO_free(in);
  check(key != nullptr, "parse key");
  BIO* b = BIO_new(BIO_s_mem());
  std::string pass(passphrase);
  // The traditional writer is needed for the DEK-Info header; PEM_write_bio_PrivateKey would give
  // an encrypted PKCS#8 block instead.
  check(PEM_write_bio_PrivateKey_traditional(
            b, key, EVP_aes_128_cbc(), reinterpret_cast<unsigned char*>(pass.data()),
            int(pass.size()), nullptr, nullptr) == 1,
        "encrypt key");
  char* data = nullptr;
  // The pointer leads into the BIO's own memory, so the file is written before the BIO is freed.
  long n = BIO_get_mem_data(b, &data);
  std::string out = (dir_ / ("encrypted-" + std::to_string(serial_++) + ".key")).string();
  writeFile(out, std::string_view(data, size_t(n)));
  BIO_free(b);
  EVP_PKEY_free(key);
  return out;
}

}  // namespace corvane::testing
