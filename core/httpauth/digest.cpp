// WWW-Authenticate challenge parsing and HTTP Digest answers.

#include <cstdio>

#include "core/base/hash.h"
#include "core/base/random.h"
#include "core/base/text.h"
#include "core/httpauth/flowparts.h"
#include "core/httpauth/internal.h"
#include "core/i18n/i18n.h"

namespace corvane::httpauth {
namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

size_t skipBlanks(std::string_view s, size_t i) {
  while (i < s.size() && blank(s[i])) ++i;
  return i;
}

// Reads a quoted string starting at the opening quote; i ends past the closing quote.
std::string quoted(std::string_view s, size_t& i) {
  std::string out;
  ++i;
  while (i < s.size()) {
    char c = s[i++];
    if (c == '\\') {
      // The character after a backslash is taken as it is, even a quote. A backslash at the very
      // end is dropped.
      if (i < s.size()) out += s[i++];
    } else if (c == '"') {
      return out;
    } else {
      out += c;
    }
  }
  // Without a closing quote, everything up to the end of the text becomes the value.
  return out;
}

// The counterpart of quoted: a quote or backslash gets a backslash before it, so a realm read from
// a challenge goes back with the same meaning.
std::string quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

// Commas separate parameters as well as challenges, so what follows a word decides its role. A
// word before '=' is a parameter, or a padded token right after a scheme; any other word is a
// token right after a scheme and a new scheme elsewhere.
void parseChallenges(std::string_view s, std::vector<Challenge>& out) {
  // Points into out, where push_back may move the elements, so it is set again after each one. It
  // starts null, so parameters never attach to a challenge from an earlier header value.
  Challenge* cur = nullptr;
  // True only between a scheme and the next item or comma, the one place where a token may stand.
  bool afterScheme = false;
  size_t i = 0;
  auto isTokenChar = [](char c) { return !blank(c) && c != ',' && c != '='; };
  while (true) {
    i = skipBlanks(s, i);
    if (i >= s.size()) return;
    if (s[i] == ',') {
      ++i;
      afterScheme = false;
      continue;
    }
    size_t start = i;
    while (i < s.size() && isTokenChar(s[i])) ++i;
    std::string_view token = s.substr(start, i - start);
    size_t next = skipBlanks(s, i);
    if (token.empty()) {
      // Only '=' can give an empty word here. Without this step the loop would stay on it forever.
      ++i;  // a stray '='
      continue;
    }
    if (next < s.size() && s[next] == '=') {
      size_t after = skipBlanks(s, next + 1);
      // One '=' followed by another, by a comma or by the end is padding. "NTLM
      // TlRMTVNTUAACAAAA==" therefore yields a token with both signs, while in "Digest a=1, x="
      // the comma has cleared the flag and x becomes an empty parameter.
      if (afterScheme && cur && (after >= s.size() || s[after] == '=' || s[after] == ',')) {
        size_t end = next;
        while (end < s.size() && s[end] == '=') ++end;
        cur->Token = std::string(token) + std::string(s.substr(next, end - next));
        i = end;
        afterScheme = false;
        continue;
      }
      std::string value;
      i = after;
      if (i < s.size() && s[i] == '"') {
        value = quoted(s, i);
      } else {
        size_t vs = i;
        while (i < s.size() && s[i] != ',' && !blank(s[i])) ++i;
        value = s.substr(vs, i - vs);
      }
      // Names are stored in lower case, which the lookups below rely on. A repeated name keeps its
      // last value, and a parameter before any scheme is read but dropped.
      if (cur) cur->Params[base::ToLower(token)] = std::move(value);
      afterScheme = false;
      continue;
    }
    i = next;
    if (afterScheme && cur) {
      cur->Token = token;
      afterScheme = false;
    } else {
      out.push_back(Challenge{std::string(token), {}, {}});
      cur = &out.back();
      afterScheme = true;
    }
  }
}

std::vector<Challenge> ParseChallenges(const std::vector<std::string>& values) {
  std::vector<Challenge> out;
  for (const auto& v : values) parseChallenges(v, out);
  return out;
}

// Keeps the first Digest challenge and replaces it only when a later one uses SHA-256 and the kept
// one does not. Offers of MD5, SHA-256-sess and SHA-256, in this order, yield the second.
std::optional<Challenge> FindDigest(const std::vector<Challenge>& challenges) {
  const Challenge* best = nullptr;
  auto sha256 = [](const Challenge& c) {
    auto it = c.Params.find("algorithm");
    return it != c.Params.end() && base::ToUpper(it->second).starts_with("SHA-256");
  };
  for (const auto& c : challenges) {
    if (!base::EqualFold(c.Scheme, "Digest")) continue;
    if (!best || (sha256(c) && !sha256(*best))) best = &c;
  }
  if (!best) return std::nullopt;
  return *best;
}

// The method, uri and body must be those of the request that carries the answer, since the server
// hashes its own view of them. An empty cnonce is replaced by a random one, and an nc of 0 counts
// as 1.
base::Result<std::string> DigestAuthorization(const Challenge& ch, std::string_view user,
                                              std::string_view password, std::string_view method,
                                              std::string_view uri, std::string_view body,
                                              std::string_view cnonce, uint32_t nc) {
  auto param = [&](const char* name) -> std::string {
    auto it = ch.Params.find(name);
    return it == ch.Params.end() ? std::string() : it->second;
  };
  std::string algorithm = param("algorithm");
  if (algorithm.empty()) algorithm = "MD5";
  std::string up = base::ToUpper(algorithm);
  bool sess = up.ends_with("-SESS");
  // Removes the five characters of "-SESS", so "MD5-SESS" selects MD5. The server's own spelling
  // stays in algorithm and is sent back unchanged.
  std::string_view baseAlg = sess ? std::string_view(up).substr(0, up.size() - 5) : up;
  base::HashAlg alg;
  if (baseAlg == "MD5") {
    alg = base::HashAlg::MD5;
  } else if (baseAlg == "SHA-256") {
    alg = base::HashAlg::SHA256;
  } else {
    return base::Fail(i18n::Errorf("Digest: алгоритм %s не поддерживается", algorithm));
  }
  auto H = [&](std::string_view s) { return base::DigestHex(alg, s); };

  std::string realm = param("realm");
  std::string nonce = param("nonce");
  if (nonce.empty()) return base::Fail(i18n::Errorf("Digest: сервер не прислал nonce"));
  std::string cn = cnonce.empty() ? base::RandomHex(16) : std::string(cnonce);
  // Eight hex digits and the closing NUL. The same text goes into the hash and into the header, so
  // the two cannot differ.
  char count[9];
  std::snprintf(count, sizeof count, "%08x", nc == 0 ? 1u : nc);

  std::string qop;
  std::string offered = param("qop");
  if (!offered.empty()) {
    bool auth = false, authInt = false;
    size_t i = 0;
    // The last option has no comma after it, so j becomes the length and the next i lies past it,
    // which ends the loop.
    while (i <= offered.size()) {
      size_t j = offered.find(',', i);
      if (j == std::string::npos) j = offered.size();
      std::string opt = base::ToLower(base::TrimSpace(std::string_view(offered).substr(i, j - i)));
      auth |= opt == "auth";
      authInt |= opt == "auth-int";
      i = j + 1;
    }
    // auth wins wherever it stands in the list; the body is hashed only when auth-int is the sole
    // known offer.
    if (auth) {
      qop = "auth";
    } else if (authInt) {
      qop = "auth-int";
    } else {
      return base::Fail(i18n::Errorf("Digest: qop %s не поддерживается", offered));
    }
  }

  std::string ha1 = H(std::string(user) + ":" + realm + ":" + std::string(password));
  // The session form mixes in both nonces, so it needs cn even when no qop was offered.
  if (sess) ha1 = H(ha1 + ":" + nonce + ":" + cn);
  std::string a2 = std::string(method) + ":" + std::string(uri);
  if (qop == "auth-int") a2 += ":" + H(body);
  std::string ha2 = H(a2);
  // Without qop the hash takes the older form, which has no count or client nonce; the header then
  // omits them too.
  std::string response =
      qop.empty() ? H(ha1 + ":" + nonce + ":" + ha2)
                  : H(ha1 + ":" + nonce + ":" + count + ":" + cn + ":" + qop + ":" + ha2);

  std::string out = "Digest username=" + quote(user) + ", realm=" + quote(realm) +
                    ", nonce=" + quote(nonce) + ", uri=" + quote(uri) + ", algorithm=" + algorithm +
                    ", response=" + quote(response);
  if (!qop.empty()) out += ", qop=" + qop + ", nc=" + count + ", cnonce=" + quote(cn);
  // Tests for presence, not content, so an empty opaque value is also sent back.
  if (ch.Params.contains("opaque")) out += ", opaque=" + quote(param("opaque"));
  return out;
}

namespace flows {
namespace {

// Answers one Digest challenge: the first 401 from the request's own origin gets a second
// request with the answer; its result is final.
struct digestFlow final : runner::Flow {
  digestFlow(std::string u, std::string p) : user(std::move(u)), pass(std::move(p)) {}
  std::string user, pass;

  std::string Kind() const override { return "digest"; }
  base::Result<runner::Exchange> Do(const runner::Client& client, const runner::HTTPRequest& req) const override {
    auto ex = client.Do(req);
    if (!ex || !Answerable(*ex, req)) return ex;
    auto ch = FindDigest(ParseChallenges(WWWAuthenticate(ex->Response)));
    // A challenge for other schemes only leaves the first response as the result.
    if (!ch) return ex;
    runner::HTTPRequest next = Again(*ex, req);
    // Method and body come from next, which carries the answer, and the URI from the last URL of
    // the first exchange. The empty nonce and the 0 ask for a fresh client nonce and a count of 1.
    auto answer = DigestAuthorization(*ch, user, pass, next.Method, ex->LastURL.RequestURI(),
                                      next.Body.value_or(std::string()), "", 0);
    if (!answer) return base::Fail(answer.error());
    next.Header.Set("Authorization", *answer);
    return client.Do(next);
  }
};

}  // namespace

std::shared_ptr<const runner::Flow> Digest(std::string user, std::string pass) {
  return std::make_shared<digestFlow>(std::move(user), std::move(pass));
}

}  // namespace flows

}  // namespace corvane::httpauth
