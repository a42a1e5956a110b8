#pragma once
// Loopback Digest and NTLM servers that check every answer themselves, for the tests of the
// auth flows and of the packages that send through them. Header-only: it reads the
// challenge parser and the NTLM key function of core/httpauth, so only tests that link that
// package include it.

#include <string>
#include <string_view>

#include "core/base/base64.h"
#include "core/base/hash.h"
#include "core/httpauth/httpauth.h"
#include "core/httpauth/internal.h"
#include "testing/server.h"

// Plain aggregates: designated initialisers leave the other fields empty.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace corvane::testing {

// A Digest server for user Mufasa that recomputes every answer (SHA-256, qop auth).
inline Response digestServer(const Request& r, std::string_view password) {
  const std::string realm = "api@127.0.0.1";
  Response challenge{
      .status = 401,
      .headers = {{"WWW-Authenticate", "Basic realm=\"x\""},
                  {"WWW-Authenticate", "Digest realm=\"" + realm +
                                           "\", qop=\"auth\", nonce=\"n0nce\", opaque=\"op\", "
                                           "algorithm=SHA-256"}},
      .body = "denied"};
  std::string auth = r.Header("Authorization");
  if (auth.empty()) return challenge;
  auto c = httpauth::ParseChallenges({auth});
  if (c.size() != 1 || c[0].Scheme != "Digest") return {.status = 400};
  auto& p = c[0].Params;
  auto H = [](std::string s) { return base::DigestHex(base::HashAlg::SHA256, s); };
  std::string ha1 = H(p["username"] + ":" + realm + ":" + std::string(password));
  std::string want = H(ha1 + ":n0nce:" + p["nc"] + ":" + p["cnonce"] + ":auth:" +
                       H(r.method + ":" + r.target));
  bool ok = p["uri"] == r.target && p["opaque"] == "op" && p["nc"] == "00000001" &&
            p["response"] == want;
  return ok ? Response{.body = "welcome " + r.body} : challenge;
}

// An NTLM server for DOMAIN\user that checks the NTLMv2 proof and that every leg of one
// handshake arrives on the connection that carried its challenge.
struct NTLMServer {
  bool negotiateOnly = false;
  std::string password = "SecREt01";
  std::string firstChallengeToken;  // replaces the challenge token when set
  std::string targetInfo = std::string("\x02\x00\x0c\x00", 4) + httpauth::utf16le("DOMAIN") +
                           std::string("\x00\x00\x00\x00", 4);
  std::string serverChallenge = "\x01\x23\x45\x67\x89\xab\xcd\xef";
  int challengeConn = -1;

  std::string challengeMessage() const {
    std::string m("NTLMSSP\0\x02\0\0\0", 12);
    m += std::string(8, '\0');                    // target name
    m += std::string("\x35\x82\x08\xe2", 4);      // flags, UNICODE and KEY_EXCH among them
    m += serverChallenge + std::string(8, '\0');  // challenge, reserved
    m += char(targetInfo.size());
    m += '\0';
    m += char(targetInfo.size());
    m += std::string("\0\x30\0\0\0", 5);  // offset 48
    return m + targetInfo;
  }

  Response handle(const Request& r) {
    std::string offer = negotiateOnly ? "Negotiate" : "NTLM";
    Response unauthorized{.status = 401, .headers = {{"WWW-Authenticate", offer}}};
    std::string auth = r.Header("Authorization");
    auto sp = auth.find(' ');
    if (sp == std::string::npos) return unauthorized;
    std::string scheme = auth.substr(0, sp);
    if (scheme != offer) return unauthorized;
    auto msg = base::Base64Decode(auth.substr(sp + 1));
    if (!msg || msg->size() < 12) return {.status = 400};
    if ((*msg)[8] == 1) {
      challengeConn = r.connection;
      std::string token =
          firstChallengeToken.empty() ? base::Base64Encode(challengeMessage()) : firstChallengeToken;
      return {.status = 401, .headers = {{"WWW-Authenticate", scheme + " " + token}}};
    }
    if ((*msg)[8] != 3 || r.connection != challengeConn) return {.status = 400};
    auto field = [&](size_t o) {
      auto u16 = [&](size_t at) { return size_t(uint8_t((*msg)[at]) | uint8_t((*msg)[at + 1]) << 8); };
      size_t off = u16(o + 4) | u16(o + 6) << 16;
      return msg->substr(off, u16(o));
    };
    auto ascii = [](std::string s) {
      std::string out;
      for (size_t i = 0; i < s.size(); i += 2) out += s[i];
      return out;
    };
    std::string nt = field(20);
    std::string key = httpauth::NTOWFv2(ascii(field(36)), password, ascii(field(28)));
    std::string proof = base::Hmac(base::HashAlg::MD5, key, serverChallenge + nt.substr(16));
    if (nt.substr(0, 16) != proof) return unauthorized;
    return {.body = "hello " + ascii(field(28)) + "\\" + ascii(field(36))};
  }
};

}  // namespace corvane::testing

#pragma GCC diagnostic pop
