#pragma once
// Request signers and challenge answers: AWS Signature Version 4, OAuth 1.0a, HTTP Digest
// and NTLMv2. Everything here is stateless and reentrant; the sender decides when to call it.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"
#include "core/base/header.h"
#include "core/base/url.h"

namespace corvane::httpauth {

// Header rows; a name may repeat and is compared without regard to letter case.
using Header = base::Header;
using Headers = std::vector<Header>;

// The outgoing request as the signers see it.
struct Request {
  std::string Method;
  base::URL Url;
  std::string Host;  // the text of the Host header that goes out; empty: Url.host
  Headers Header;
};

// --- AWS Signature Version 4 ---

struct AWSParams {
  std::string AccessKey;
  std::string SecretKey;
  std::string SessionToken;  // empty: none
  std::string Region;
  std::string Service;  // "s3" switches the path rules
  bool NoContentHash = false;
};

// Signs the request in place (query re-encoded, X-Amz-* headers and Authorization set).
// On failure the request is untouched.
base::Status SignAWS(Request& request, std::string_view payload,
                     std::chrono::system_clock::time_point now, const AWSParams& params);

// --- OAuth 1.0a ---

struct OAuth1Params {
  std::string ConsumerKey;
  std::string ConsumerSecret;  // for RSA-SHA1 the PEM private key
  std::string Token;
  std::string TokenSecret;
  std::string SignatureMethod;  // empty: HMAC-SHA1
  std::string Realm;
  std::string Version;    // oauth_version when not empty
  std::string Nonce;      // empty: a fresh one
  int64_t Timestamp = 0;  // 0: now
};

struct Pair {
  std::string Name;
  std::string Value;
  bool operator==(const Pair&) const = default;
};
using Pairs = std::vector<Pair>;
// Decoded form-body parameters.
using Form = std::map<std::string, std::vector<std::string>>;

// The protocol parameters in their fixed order, oauth_signature last.
base::Result<Pairs> OAuth1Sign(std::string_view method, const base::URL& url, const Form* form,
                               const OAuth1Params& params);
// The signature base string for the protocol pairs (without oauth_signature).
std::string OAuth1BaseString(std::string_view method, const base::URL& url, const Form* form,
                             const Pairs& pairs);
// The Authorization header value.
std::string OAuth1Header(const Pairs& pairs, std::string_view realm);

// Signs the request and places the parameters by addTo: "body" (form bodies only), "query",
// anything else the Authorization header. `body` is the complete request body.
base::Status SignOAuth1(Request& request, std::string& body, const OAuth1Params& params,
                        std::string_view addTo);

// --- HTTP Digest ---

struct Challenge {
  std::string Scheme;                         // as written
  std::string Token;                          // token68 with its trailing '='
  std::map<std::string, std::string> Params;  // lower-case names, unquoted values
};

// The challenges of all WWW-Authenticate values, in arrival order. Never fails.
std::vector<Challenge> ParseChallenges(const std::vector<std::string>& values);
// The Digest challenge to answer: the first, or the first SHA-256 one.
std::optional<Challenge> FindDigest(const std::vector<Challenge>& challenges);
// The Authorization value; `uri` is the request target, cnonce empty and nc 0 for fresh ones.
base::Result<std::string> DigestAuthorization(const Challenge& challenge, std::string_view user,
                                              std::string_view password, std::string_view method,
                                              std::string_view uri, std::string_view body,
                                              std::string_view cnonce, uint32_t nc);

// --- NTLMv2 ---

struct NTLMChallenge {
  uint32_t Flags = 0;
  std::string Challenge;   // 8 bytes
  std::string TargetInfo;  // AV pairs as received
};

// The fixed 32-byte NEGOTIATE message.
std::string NTLMNegotiate();
// Reads the server's CHALLENGE message (decoded bytes).
base::Result<NTLMChallenge> ParseNTLMChallenge(std::string_view message);
// The AUTHENTICATE message. A client challenge that is not 8 bytes means fresh random bytes;
// a zero time means now.
std::string NTLMAuthenticate(const NTLMChallenge& challenge, std::string_view user,
                             std::string_view password, std::string_view domain,
                             std::string_view workstation, std::string_view clientChallenge = {},
                             std::chrono::system_clock::time_point time = {});

}  // namespace corvane::httpauth
