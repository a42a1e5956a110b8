#pragma once
// URLs: a lenient parser that keeps what was written (user info, raw path, opaque forms,
// fragments), percent escaping for queries and paths, query values, and reference resolution.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/error.h"

namespace corvane::base {

// Which part of a URL a text is escaped for; each keeps a different set of bytes.
enum class EscapeMode { Path, PathSegment, Host, Zone, UserPassword, QueryComponent, Fragment };

std::string Escape(std::string_view s, EscapeMode mode);
Result<std::string> Unescape(std::string_view s, EscapeMode mode);

// Query component: A-Z a-z 0-9 - _ . ~ stay, a space becomes '+', every other byte %XX.
std::string QueryEscape(std::string_view s);
// Decodes %XX and turns '+' into a space; a broken escape is an error.
Result<std::string> QueryUnescape(std::string_view s);
// One path segment: also $ & + : = @ stay.
std::string PathEscape(std::string_view s);
Result<std::string> PathUnescape(std::string_view s);

// Query parameters: each key with its values, keys in order of first appearance.
class Values {
 public:
  using Entry = std::pair<std::string, std::vector<std::string>>;

  // The first value of key, or empty.
  std::string Get(std::string_view key) const;
  // All values of key, or null.
  const std::vector<std::string>* Find(std::string_view key) const;
  bool Has(std::string_view key) const { return Find(key) != nullptr; }
  void Set(std::string_view key, std::string value);
  void Add(std::string_view key, std::string value);
  void Del(std::string_view key);
  // "k=v&k2=v2" sorted by key (byte order), each key's values in order, query-escaped.
  std::string Encode() const;

  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  bool operator==(const Values& o) const { return entries_ == o.entries_; }

 private:
  std::vector<Entry> entries_;
  // Position of each key in entries_, so adding many keys stays linear.
  std::unordered_map<std::string, size_t> index_;
};

// Parses "a=1&b=2". A piece that does not decode (or holds ';') is skipped and the first such
// problem is stored in *firstError when given; the rest is still parsed.
Values ParseQuery(std::string_view query, std::optional<Error>* firstError = nullptr);

struct Userinfo {
  std::string username;
  std::string password;
  bool passwordSet = false;

  // Escaped "user" or "user:password".
  std::string String() const;
  bool operator==(const Userinfo&) const = default;
};

struct URL {
  std::string scheme;       // lower-cased
  std::string opaque;       // encoded text after "scheme:" when it does not start with '/'
  std::optional<Userinfo> user;
  std::string host;         // "host" or "host:port", IPv6 literals in brackets
  std::string path;         // decoded
  std::string rawPath;      // the encoded form when it differs from the default encoding
  bool omitHost = false;    // "scheme:/path" was written without "//"
  bool forceQuery = false;  // a '?' with no query after it
  std::string rawQuery;     // encoded, without '?'
  std::string fragment;     // decoded, without '#'
  std::string rawFragment;  // the encoded form when it differs from the default encoding

  std::string String() const;
  // Like String with the password, when there is one, shown as "xxxxx".
  std::string Redacted() const;
  std::string EscapedPath() const;
  std::string EscapedFragment() const;
  // The host without port and without the brackets of an IPv6 literal.
  std::string Hostname() const;
  // The port digits, or empty.
  std::string Port() const;
  // The Host header a client writes for this URL: host with its port, except the scheme's
  // default port (http 80, https 443, ws 80, wss 443), which is left off.
  std::string HostHeader() const;
  // The encoded path and query as sent in a request line ("/" when the path is empty).
  std::string RequestURI() const;
  bool IsAbs() const { return !scheme.empty(); }
  // The query parameters (pieces that do not decode are dropped).
  Values Query() const;

  // Sets path and rawPath from an encoded path.
  Status SetPath(std::string_view encoded);
  // Resolves ref against this URL as a base (RFC 3986 section 5.2).
  URL ResolveReference(const URL& ref) const;
  // Parses ref and resolves it against this URL.
  Result<URL> Parse(std::string_view ref) const;

  bool operator==(const URL&) const = default;
};

// RFC 3986 percent-encoding: A-Z a-z 0-9 - . _ ~ kept, every other byte as %XX (upper-case
// hex). What signatures (OAuth 1.0a, AWS) encode with.
std::string PercentEncode(std::string_view s);
// Query decoding (%XX and '+') that gives a text with a broken escape back unchanged.
std::string QueryUnescapeLoose(std::string_view s);

// Whether host (without port; an IPv6 literal with or without brackets) is an IPv4 or IPv6
// address rather than a name.
bool IsIPLiteral(std::string_view host);

// Parses an absolute or relative URL; the error message reads `parse "raw": reason`.
Result<URL> ParseURL(std::string_view raw);
// Parses an absolute URL or absolute path as found in a request line (no fragment).
Result<URL> ParseRequestURI(std::string_view raw);

}  // namespace corvane::base
