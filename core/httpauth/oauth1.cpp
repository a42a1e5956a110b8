// OAuth 1.0a protocol parameters and signatures.

#include <algorithm>
#include <chrono>

#include "core/base/base64.h"
#include "core/base/hash.h"
#include "core/base/http.h"
#include "core/base/pkey.h"
#include "core/base/random.h"
#include "core/base/text.h"
#include "core/httpauth/flowparts.h"
#include "core/base/url.h"
#include "core/httpauth/internal.h"
#include "core/i18n/i18n.h"

namespace corvane::httpauth {
namespace {

std::string hmacB64(base::HashAlg hash, std::string_view key, std::string_view text) {
  return base::Base64Encode(base::Hmac(hash, key, text), base::Base64::Std);
}

// The key format is found by trying, not by the PEM label: PKCS#1 first, then PKCS#8. Space around
// the text is ignored and only the first PEM block counts.
base::Result<base::PrivateKey> rsaKey(std::string_view pem) {
  auto block = base::FirstPEMBlock(base::TrimSpace(pem));
  if (!block) {
    return base::Fail(i18n::Errorf(
        "OAuth 1.0: для RSA-SHA1 укажите закрытый ключ в формате PEM в Consumer Secret"));
  }
  if (auto k = base::PrivateKey::FromPKCS1(block->Bytes)) return k;
  auto k = base::PrivateKey::FromPKCS8(block->Bytes);
  if (!k) return base::Fail(i18n::Errorf("OAuth 1.0: закрытый ключ: %w", k.error()));
  // PKCS#8 can wrap other kinds of key, so the kind is checked here; the PKCS#1 form holds RSA
  // keys only.
  if (k->kind() != base::PrivateKey::Kind::RSA) {
    return base::Fail(i18n::Errorf("OAuth 1.0: для RSA-SHA1 нужен RSA-ключ"));
  }
  return k;
}

// Scheme and host are lower-cased, and a port is dropped only when it is the default of its own
// scheme: http with :443 keeps it. An empty path becomes "/". The query is left out because its
// pairs are signed as parameters.
std::string baseURI(const base::URL& url) {
  std::string scheme = base::ToLower(url.scheme);
  std::string host = base::ToLower(url.host);
  if (scheme == "http") host = std::string(base::TrimSuffix(host, ":80"));
  if (scheme == "https") host = std::string(base::TrimSuffix(host, ":443"));
  std::string path = url.EscapedPath();
  return scheme + "://" + host + (path.empty() ? "/" : path);
}

}  // namespace

// Collects query, form and protocol pairs into one sorted list and joins it with the method and
// the base URI. Duplicates are kept. A null form means that the body takes no part in the
// signature.
std::string OAuth1BaseString(std::string_view method, const base::URL& url, const Form* form,
                             const Pairs& pairs) {
  std::vector<std::pair<std::string, std::string>> all;
  for (const auto& q : splitQuery(url.rawQuery)) {
    // Decoding before encoding brings different spellings to one form: a+b and a%20b both become
    // a%20b.
    all.emplace_back(base::PercentEncode(base::QueryUnescapeLoose(q.name)), base::PercentEncode(base::QueryUnescapeLoose(q.value)));
  }
  if (form) {
    for (const auto& [name, values] : *form) {
      for (const auto& v : values) all.emplace_back(base::PercentEncode(name), base::PercentEncode(v));
    }
  }
  for (const auto& p : pairs) all.emplace_back(base::PercentEncode(p.Name), base::PercentEncode(p.Value));
  // The order is that of the encoded text, by name and then by value, so encoding has to come
  // first: c%40 sorts before c2.
  std::sort(all.begin(), all.end());
  std::string params;
  for (const auto& [n, v] : all) {
    if (!params.empty()) params += '&';
    params += n;
    params += '=';
    params += v;
  }
  // The parameter string is encoded a second time as a whole, so a space that was %20 in a value
  // ends up as %2520.
  return base::ToUpper(method) + "&" + base::PercentEncode(baseURI(url)) + "&" + base::PercentEncode(params);
}

// Puts the realm, if there is one, in front of the pairs. It is not among the signed pairs, so
// changing it leaves the signature valid.
std::string OAuth1Header(const Pairs& pairs, std::string_view realm) {
  std::string out = "OAuth ";
  bool first = true;
  auto add = [&](std::string_view name, std::string_view value) {
    if (!first) out += ", ";
    first = false;
    out += name;
    out += "=\"";
    out += base::PercentEncode(value);
    out += '"';
  };
  if (!realm.empty()) add("realm", realm);
  for (const auto& p : pairs) add(p.Name, p.Value);
  return out;
}

// Returns the protocol pairs with the signature last and changes nothing in the request. The
// caller decides where the pairs go and must send the same method, URL and form that were signed.
base::Result<Pairs> OAuth1Sign(std::string_view method, const base::URL& url, const Form* form,
                               const OAuth1Params& params) {
  std::string sigMethod = base::ToUpper(base::TrimSpace(params.SignatureMethod));
  if (sigMethod.empty()) sigMethod = "HMAC-SHA1";
  if (params.ConsumerKey.empty()) {
    return base::Fail(i18n::Errorf("OAuth 1.0: не указан Consumer Key"));
  }
  // Checked after trimming and upper-casing, while the error quotes the name as the user entered
  // it.
  bool hmacMethod = sigMethod == "HMAC-SHA1" || sigMethod == "HMAC-SHA256";
  if (!hmacMethod && sigMethod != "PLAINTEXT" && sigMethod != "RSA-SHA1") {
    return base::Fail(
        i18n::Errorf("OAuth 1.0: неизвестный метод подписи %q", params.SignatureMethod));
  }
  // A caller that needs repeatable output sets nonce and timestamp; an empty nonce gives 16 random
  // bytes in hex, and a timestamp of 0 means now.
  std::string nonce = params.Nonce.empty() ? base::RandomHex(16) : params.Nonce;
  int64_t ts = params.Timestamp;
  if (ts == 0) {
    ts = std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
             .count();
  }
  // The normalised method name goes into the pairs, so the name that is signed is the name that is
  // sent.
  Pairs pairs = {{"oauth_consumer_key", params.ConsumerKey},
                 {"oauth_nonce", nonce},
                 {"oauth_signature_method", sigMethod},
                 {"oauth_timestamp", std::to_string(ts)}};
  if (!params.Token.empty()) pairs.push_back({"oauth_token", params.Token});
  if (!params.Version.empty()) pairs.push_back({"oauth_version", params.Version});

  // The '&' stays even without a token secret: cs alone gives "cs&". Encoding each half keeps an
  // '&' inside a secret from being taken for the separator.
  std::string key = base::PercentEncode(params.ConsumerSecret) + "&" + base::PercentEncode(params.TokenSecret);
  std::string signature;
  if (sigMethod == "PLAINTEXT") {
    signature = key;
  } else if (hmacMethod) {
    auto hash = sigMethod == "HMAC-SHA1" ? base::HashAlg::SHA1 : base::HashAlg::SHA256;
    signature = hmacB64(hash, key, OAuth1BaseString(method, url, form, pairs));
  } else {
    // For RSA the consumer secret holds the PEM key, and the joined key above is not used.
    auto k = rsaKey(params.ConsumerSecret);
    if (!k) return base::Fail(k.error());
    auto sig = k->SignPKCS1v15(base::HashAlg::SHA1, OAuth1BaseString(method, url, form, pairs));
    if (!sig) return base::Fail(sig.error());
    signature = base::Base64Encode(*sig, base::Base64::Std);
  }
  // Added only after the base string was built, since a signature cannot cover itself. Callers can
  // drop the last pair to get back what was signed.
  pairs.push_back({"oauth_signature", std::move(signature)});
  return pairs;
}

// Signs the request and then writes the pairs to the body, the query or the header. On failure
// neither request nor body has been changed.
base::Status SignOAuth1(Request& request, std::string& body, const OAuth1Params& params,
                        std::string_view addTo) {
  bool isForm = false;
  if (const std::string* ct = findHeader(request.Header, "Content-Type")) {
    auto mt = base::ParseMediaType(*ct);
    // Only a form body takes part in the signature; for another or a missing type the body is left
    // out.
    isForm = mt && mt->type == "application/x-www-form-urlencoded";
  }
  Form form;
  if (isForm) {
    base::Values values = base::ParseQuery(body);
    for (const auto& [name, v] : values.entries()) form[name] = v;
  }
  // Signing must come before the pairs are added below: otherwise the query or body would already
  // contain them and they would be counted twice.
  auto pairs = OAuth1Sign(request.Method, request.Url, isForm ? &form : nullptr, params);
  if (!pairs) return base::Fail(pairs.error());
  if (addTo == "body") {
    if (!isForm) {
      return base::Fail(
          i18n::Errorf("OAuth 1.0: параметры в теле возможны только для тела form-urlencoded"));
    }
    body = joinParams(body, *pairs);
  } else if (addTo == "query") {
    request.Url.rawQuery = joinParams(request.Url.rawQuery, *pairs);
  } else {
    // An addTo other than body or query ends here. The header is set, not appended, so an older
    // Authorization value is replaced.
    setHeader(request.Header, "Authorization", OAuth1Header(*pairs, params.Realm));
  }
  return base::Ok();
}

namespace flows {
namespace {

// Signs the finished request (header, query or form body); one request.
struct oauth1Flow final : runner::Flow {
  oauth1Flow(OAuth1Params p, std::string to) : params(std::move(p)), addTo(std::move(to)) {}
  OAuth1Params params;
  std::string addTo;

  std::string Kind() const override { return "oauth1"; }
  base::Status Sign(runner::HTTPRequest& req) const override {
    // Works on a copy, with a missing body taken as empty; req.Body is written only after signing
    // has succeeded.
    std::string body = req.Body.value_or(std::string());
    auto v = View(req);
    if (!v) return base::Fail(v.error());
    if (auto st = SignOAuth1(*v, body, params, addTo); !st) return st;
    // Written back only in body mode, so a request without a body does not gain an empty one.
    if (addTo == "body") req.Body = std::move(body);
    req.CredentialHeaders.insert("Authorization");
    Apply(req, *v);
    return base::Ok();
  }
};

}  // namespace

std::shared_ptr<const runner::Flow> OAuth1(OAuth1Params p, std::string addTo) {
  return std::make_shared<oauth1Flow>(std::move(p), std::move(addTo));
}

}  // namespace flows

}  // namespace corvane::httpauth
