// AWS Signature Version 4, header form, with the SHA-256 of the real body as payload hash.

#include <algorithm>
#include <ctime>
#include <set>

#include "core/base/hash.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/httpauth/flowparts.h"
#include "core/base/url.h"
#include "core/httpauth/internal.h"
#include "core/i18n/i18n.h"

namespace corvane::httpauth {
namespace {

// Header names that proxies and clients rewrite, so a signature over them would break.
const std::set<std::string, std::less<>>& neverSigned() {
  // The names are in lower case because signedHeaders lowers each header name before the lookup.
  // Having "authorization" here also lets awsCanonicalRequest run on an already signed request.
  static const std::set<std::string, std::less<>> names = {
      "authorization", "user-agent", "expect", "content-length", "x-amzn-trace-id", "connection"};
  return names;
}

// Values reduced to their words, joined by one space.
std::string words(std::string_view v) {
  std::string out;
  for (auto w : base::Fields(v)) {
    if (!out.empty()) out += ' ';
    out.append(w);
  }
  return out;
}

// Both strings are filled in one pass over the same sorted map, so the signed names match the
// header lines in content and order.
struct Signed {
  std::string canonicalHeaders, signedHeaders;
};

// The map sorts by lower-case name, as the signature demands, and gathers repeated headers under
// one name in request order. "X-Multi: x" followed by "x-multi:   y   z  " gives the single line
// "x-multi:x,y z".
Signed signedHeaders(const Request& r) {
  std::map<std::string, std::vector<std::string>> h;
  // The host is signed even when no header carries it. A Host entry in the header list is skipped
  // below, so it cannot add a second value.
  h["host"].push_back(hostOf(r));
  for (const auto& x : r.Header) {
    std::string n = base::ToLower(x.Name);
    if (n == "host" || neverSigned().contains(n)) continue;
    h[n].push_back(x.Value);
  }
  Signed s;
  for (const auto& [name, values] : h) {
    s.canonicalHeaders += name;
    s.canonicalHeaders += ':';
    for (size_t i = 0; i < values.size(); ++i) {
      if (i) s.canonicalHeaders += ',';
      s.canonicalHeaders += words(values[i]);
    }
    s.canonicalHeaders += '\n';
    if (!s.signedHeaders.empty()) s.signedHeaders += ';';
    s.signedHeaders += name;
  }
  return s;
}

std::string canonical(const Request& r, const Signed& s, std::string_view payloadHash,
                      std::string_view service) {
  std::string c = r.Method;
  c += '\n';
  c += awsPath(r.Url.path, service);
  c += '\n';
  c += awsQuery(r.Url.rawQuery);
  c += '\n';
  c += s.canonicalHeaders;
  // The header block already ends in a newline, so this one makes the blank line that the format
  // needs before the list of names.
  c += '\n';
  c += s.signedHeaders;
  c += '\n';
  c += payloadHash;
  return c;
}

// Gives the raw bytes, not hex, because each result serves as the key of the next step in SignAWS.
std::string hmacSHA256(std::string_view key, std::string_view data) {
  return base::Hmac(base::HashAlg::SHA256, key, data);
}

}  // namespace

// The Host header goes out as the URL's host when the request names none of its own.
std::string hostOf(const Request& r) { return r.Host.empty() ? r.Url.host : r.Host; }

// Takes the decoded path. For s3 it is encoded once and otherwise kept as it is; for other
// services it is cleaned and encoded twice. "/a b/%" gives "/a%20b/%25" for s3 and
// "/a%2520b/%2525" for the rest.
std::string awsPath(std::string_view path, std::string_view service) {
  if (path.empty()) return "/";
  bool s3 = service == "s3";
  std::string p(path);
  if (!s3) {
    std::string cleaned = base::Clean(path);
    // Cleaning drops a closing slash, which counts in the signature, so "/x/" must get its slash
    // back. The root already is one and would turn into "//".
    if (path.back() == '/' && cleaned != "/") cleaned += '/';
    p = std::move(cleaned);
  }
  std::string out;
  size_t i = 0;
  // Encoding goes segment by segment so that the slashes themselves stay bare.
  while (true) {
    size_t j = p.find('/', i);
    std::string_view seg =
        std::string_view(p).substr(i, j == std::string::npos ? std::string::npos : j - i);
    std::string enc = base::PercentEncode(seg);
    out += s3 ? enc : base::PercentEncode(enc);
    if (j == std::string::npos) break;
    out += '/';
    i = j + 1;
  }
  return out;
}

// Brings the query to one spelling while keeping its order and any missing '='. "q=x+y" becomes
// "q=x%20y", a broken escape such as "%zz" becomes "%25zz", and empty pieces between two '&'
// vanish.
std::string awsReencode(std::string_view rawQuery) {
  std::string out;
  for (const auto& p : splitQuery(rawQuery)) {
    if (!out.empty()) out += '&';
    out += base::PercentEncode(base::QueryUnescapeLoose(p.name));
    if (p.hasEq) {
      out += '=';
      out += base::PercentEncode(base::QueryUnescapeLoose(p.value));
    }
  }
  return out;
}

std::string awsQuery(std::string_view rawQuery) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& p : splitQuery(rawQuery)) {
    pairs.emplace_back(base::PercentEncode(base::QueryUnescapeLoose(p.name)), base::PercentEncode(base::QueryUnescapeLoose(p.value)));
  }
  // The order applies to the encoded text, so sorting comes after encoding. Equal names are
  // ordered by value, and a bare name counts as having an empty one: "b=2&a=&c&a=1" ends as
  // "a=&a=1&b=2&c=".
  std::sort(pairs.begin(), pairs.end());
  std::string out;
  for (const auto& [n, v] : pairs) {
    if (!out.empty()) out += '&';
    out += n;
    out += '=';
    out += v;
  }
  return out;
}

std::string awsCanonicalRequest(const Request& r, std::string_view payload,
                                std::string_view service) {
  return canonical(r, signedHeaders(r), base::DigestHex(base::HashAlg::SHA256, payload), service);
}

// The payload must be the exact bytes that will be sent. Both parameter checks come before the
// first change, so a refused request keeps its query and headers.
base::Status SignAWS(Request& request, std::string_view payload,
                     std::chrono::system_clock::time_point now, const AWSParams& params) {
  if (params.AccessKey.empty() || params.SecretKey.empty()) {
    return base::Fail(i18n::Errorf("AWS Signature V4: не указаны Access Key и Secret Key"));
  }
  if (params.Region.empty() || params.Service.empty()) {
    return base::Fail(i18n::Errorf("AWS Signature V4: не указаны регион и сервис"));
  }
  // Conversion to time_t may round, so the fraction is cut off first. The stamp ends in Z and
  // therefore needs UTC.
  std::time_t t =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(now));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
  std::string timestamp = stamp;
  std::string date = timestamp.substr(0, 8);
  std::string payloadHash = base::DigestHex(base::HashAlg::SHA256, payload);

  // From here to the session token the request takes its final form. These steps must precede
  // signedHeaders, or the signature would cover other text than what is sent.
  request.Url.rawQuery = awsReencode(request.Url.rawQuery);
  delHeader(request.Header, "Authorization");
  setHeader(request.Header, "X-Amz-Date", timestamp);
  if (!params.NoContentHash) setHeader(request.Header, "X-Amz-Content-Sha256", payloadHash);
  if (!params.SessionToken.empty()) {
    setHeader(request.Header, "X-Amz-Security-Token", params.SessionToken);
  }

  Signed s = signedHeaders(request);
  std::string creq = canonical(request, s, payloadHash, params.Service);
  std::string scope = date + "/" + params.Region + "/" + params.Service + "/aws4_request";
  std::string sts = "AWS4-HMAC-SHA256\n" + timestamp + "\n" + scope + "\n" +
                    base::DigestHex(base::HashAlg::SHA256, creq);
  // The date, region and service here must equal those in the scope, since the server derives the
  // same key from the scope it receives.
  std::string key = hmacSHA256("AWS4" + params.SecretKey, date);
  key = hmacSHA256(key, params.Region);
  key = hmacSHA256(key, params.Service);
  key = hmacSHA256(key, "aws4_request");
  std::string signature = base::HmacHex(base::HashAlg::SHA256, key, sts);
  setHeader(request.Header, "Authorization",
            "AWS4-HMAC-SHA256 Credential=" + params.AccessKey + "/" + scope +
                ", SignedHeaders=" + s.signedHeaders + ", Signature=" + signature);
  return base::Ok();
}

namespace flows {
namespace {

// Signs the finished request; the exchange is the client's one request.
struct awsFlow final : runner::Flow {
  explicit awsFlow(AWSParams p) : params(std::move(p)) {}
  AWSParams params;

  std::string Kind() const override { return "awsv4"; }
  // The signing time is read on each call, and a missing body is signed as an empty one. Apply
  // runs only after SignAWS succeeds, so a failure writes nothing back.
  base::Status Sign(runner::HTTPRequest& req) const override {
    auto v = View(req);
    if (!v) return base::Fail(v.error());
    if (auto st = SignAWS(*v, req.Body.value_or(std::string()), std::chrono::system_clock::now(), params); !st) {
      return st;
    }
    req.CredentialHeaders.insert("X-Amz-Security-Token");
    req.CredentialHeaders.insert("Authorization");
    Apply(req, *v);
    return base::Ok();
  }
};

}  // namespace

std::shared_ptr<const runner::Flow> AWS(AWSParams p) { return std::make_shared<awsFlow>(std::move(p)); }

}  // namespace flows

}  // namespace corvane::httpauth
