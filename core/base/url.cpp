/*
 * Parses, prints and resolves URLs and keeps query parameters. A text is cut at its delimiters
 * first and only then are the pieces percent-decoded, so an escaped delimiter stays data. Path and
 * fragment are stored decoded, and the text as written is kept beside them only where escaping the
 * decoded form would not reproduce it. Printing uses that text as long as it still decodes to the
 * stored value, so a changed path takes effect. Escape and Unescape carry the rules for each part
 * of a URL through their mode. Query parameters keep their insertion order in a list, with an
 * index from key to position.
 */
#include "core/base/url.h"

#include <arpa/inet.h>

#include <algorithm>

#include "core/base/format.h"

namespace corvane::base {
namespace {

bool isAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isHex(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The character must have passed isHex; anything else gives a meaningless number.
unsigned char unhex(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Letters and digits never need an escape; the rest depends on the mode. What no case below lets
// through is escaped, including spaces, '%', '#' and all bytes of non-ASCII characters.
bool shouldEscape(unsigned char c, EscapeMode mode) {
  if (isAlnum(c)) return false;
  if (mode == EscapeMode::Host || mode == EscapeMode::Zone) {
    // Sub-delims, brackets of IPv6 literals, and characters some hosts carry in practice.
    switch (c) {
      case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+':
      case ',': case ';': case '=': case ':': case '[': case ']': case '<': case '>':
      case '"':
        return false;
      default:
        break;
    }
  }
  switch (c) {
    case '-': case '_': case '.': case '~':
      return false;
    case '$': case '&': case '+': case ',': case '/': case ':': case ';': case '=': case '?':
    case '@':
      switch (mode) {
        case EscapeMode::Path:
          // A whole path may keep its slashes, but a '?' would begin the query.
          return c == '?';
        case EscapeMode::PathSegment:
          // A single segment must not gain separators: "a/b" becomes "a%2Fb".
          return c == '/' || c == ';' || c == ',' || c == '?';
        case EscapeMode::UserPassword:
          // These four would end the user name, the password or the whole authority if left bare.
          return c == '@' || c == '/' || c == '?' || c == ':';
        case EscapeMode::QueryComponent:
          return true;
        case EscapeMode::Fragment:
          return false;
        default:
          break;
      }
      // In host and zone mode '/', '?' and '@' arrive here and end up escaped; the other
      // characters of this case were already let through above.
      break;
    default:
      break;
  }
  if (mode == EscapeMode::Fragment) {
    switch (c) {
      case '!': case '(': case ')': case '*':
        return false;
      default:
        break;
    }
  }
  return true;
}

Error parseError(std::string_view raw, std::string_view reason) {
  return Error(Format("parse %q: %s", raw, reason), ErrorKind::InvalidInput);
}

bool hasControlByte(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char ch) {
    // The cast keeps bytes from 0x80 up from comparing as negative where char is signed, which
    // would reject UTF-8 text.
    auto c = static_cast<unsigned char>(ch);
    return c < ' ' || c == 0x7f;
  });
}

// ":digits" or empty.
bool validOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  // A lone ":" passes, as there is no character to fail the test. Only digits are checked, not the
  // size of the number.
  return std::all_of(port.begin() + 1, port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool validUserinfo(std::string_view s) {
  // '@' is allowed because parseAuthority splits at the last one, and '%' because the escapes are
  // decoded afterwards.
  static constexpr std::string_view kAllowed = "-._:~!$&'()*+,;=%@";
  return std::all_of(s.begin(), s.end(), [](char c) {
    return isAlnum(static_cast<unsigned char>(c)) || kAllowed.find(c) != std::string_view::npos;
  });
}

// Only the characters %XX escaping never needs in these parts of a URL may stay unescaped in a
// raw form that is kept as written.
bool validEncoded(std::string_view s, EscapeMode mode) {
  static constexpr std::string_view kKept = "!$&'()*+,;=:@[]%";
  for (char ch : s) {
    // '%' passes here without a look at what follows it; the callers run Unescape on the same
    // text, which finds malformed escapes.
    if (kKept.find(ch) != std::string_view::npos) continue;
    if (shouldEscape(static_cast<unsigned char>(ch), mode)) return false;
  }
  return true;
}

std::pair<std::string_view, std::string_view> cut(std::string_view s, char sep, bool* found = nullptr) {
  size_t i = s.find(sep);
  if (found) *found = i != std::string_view::npos;
  // Without a separator the whole text is the first part. found tells "a#" from "a", which the two
  // parts alone cannot. Both parts are views into s and live no longer than its text.
  if (i == std::string_view::npos) return {s, {}};
  return {s.substr(0, i), s.substr(i + 1)};
}

// Splits off "scheme:"; a text that cannot start with a scheme has none.
Result<std::pair<std::string_view, std::string_view>> getScheme(std::string_view raw) {
  for (size_t i = 0; i < raw.size(); ++i) {
    auto c = static_cast<unsigned char>(raw[i]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      // A scheme must start with a letter, so "9a:b" has none, whereas ":b" is an error.
      if (i == 0) return std::pair{std::string_view{}, raw};
      continue;
    }
    if (c == ':') {
      if (i == 0) return Fail("missing protocol scheme", ErrorKind::InvalidInput);
      return std::pair{raw.substr(0, i), raw.substr(i + 1)};
    }
    // Any other character before a colon ends the search: "/a:b" is a path, not a scheme.
    return std::pair{std::string_view{}, raw};
  }
  return std::pair{std::string_view{}, raw};
}

Result<std::string> parseHost(std::string_view host) {
  if (host.starts_with('[')) {
    size_t i = host.rfind(']');
    if (i == std::string_view::npos) return Fail("missing ']' in host", ErrorKind::InvalidInput);
    std::string_view colonPort = host.substr(i + 1);
    if (!validOptionalPort(colonPort)) {
      return Fail(Format("invalid port %q after host", colonPort), ErrorKind::InvalidInput);
    }
    // An RFC 6874 zone ("%25" then the zone) keeps its own, looser escaping.
    size_t zone = host.substr(0, i).find("%25");
    if (zone != std::string_view::npos) {
      // Each part is decoded by its own rules: "[fe80::1%25en0]:80" is cut into "[fe80::1",
      // "%25en0" and "]:80" and gives "[fe80::1%en0]:80".
      auto h1 = Unescape(host.substr(0, zone), EscapeMode::Host);
      if (!h1) return h1;
      auto h2 = Unescape(host.substr(zone, i - zone), EscapeMode::Zone);
      if (!h2) return h2;
      auto h3 = Unescape(host.substr(i), EscapeMode::Host);
      if (!h3) return h3;
      return *h1 + *h2 + *h3;
    }
  } else if (size_t i = host.rfind(':'); i != std::string_view::npos) {
    // What follows the last colon has to be a port, so "example.com:http" is refused while
    // "example.com:" is accepted.
    std::string_view colonPort = host.substr(i);
    if (!validOptionalPort(colonPort)) {
      return Fail(Format("invalid port %q after host", colonPort), ErrorKind::InvalidInput);
    }
  }
  // The port stays in the result; Hostname and Port take the two apart later.
  return Unescape(host, EscapeMode::Host);
}

Status parseAuthority(std::string_view authority, URL& u) {
  // The last '@' separates, so a bare '@' may occur in the user name or password.
  size_t at = authority.rfind('@');
  auto host = parseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
  if (!host) return Fail(host.error());
  u.host = std::move(*host);
  if (at == std::string_view::npos) return Ok();
  std::string_view info = authority.substr(0, at);
  // Checked before decoding, so a character outside the allowed set is accepted only in its
  // escaped form.
  if (!validUserinfo(info)) return Fail("net/url: invalid userinfo", ErrorKind::InvalidInput);
  Userinfo ui;
  bool hasColon = false;
  // The first colon separates, so a password may contain colons. "u:" sets an empty password and
  // "u" sets none, a difference that String has to print.
  auto [name, pass] = cut(info, ':', &hasColon);
  auto user = Unescape(name, EscapeMode::UserPassword);
  if (!user) return Fail(user.error());
  ui.username = std::move(*user);
  if (hasColon) {
    auto pw = Unescape(pass, EscapeMode::UserPassword);
    if (!pw) return Fail(pw.error());
    ui.password = std::move(*pw);
    ui.passwordSet = true;
  }
  u.user = std::move(ui);
  return Ok();
}

// The text must come without a fragment if one is to be recognised, as '#' has no special role
// here. With viaRequest set, only "*", a path starting with '/' or a text with a scheme is
// accepted.
Result<URL> parse(std::string_view raw, bool viaRequest) {
  if (hasControlByte(raw)) return Fail("net/url: invalid control character in URL", ErrorKind::InvalidInput);
  if (raw.empty() && viaRequest) return Fail("empty url", ErrorKind::InvalidInput);
  URL u;
  if (raw == "*") {
    u.path = "*";
    return u;
  }
  auto sc = getScheme(raw);
  if (!sc) return Fail(sc.error());
  auto [scheme, rest] = *sc;
  u.scheme.assign(scheme);
  std::transform(u.scheme.begin(), u.scheme.end(), u.scheme.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; });

  if (rest.ends_with('?') && std::count(rest.begin(), rest.end(), '?') == 1) {
    u.forceQuery = true;
    rest.remove_suffix(1);
  } else {
    auto [before, query] = cut(rest, '?');
    u.rawQuery.assign(query);
    rest = before;
  }

  if (!rest.starts_with('/')) {
    if (!u.scheme.empty()) {
      // Behind a scheme, a rest without a leading slash is kept undecoded: "urn:a:b" has the
      // opaque part "a:b".
      u.opaque.assign(rest);
      return u;
    }
    if (viaRequest) return Fail("invalid URI for request", ErrorKind::InvalidInput);
    // "cache_object:foo/bar" is not a path with a colon in its first segment.
    if (cut(rest, '/').first.find(':') != std::string_view::npos) {
      return Fail("first path segment in URL cannot contain colon", ErrorKind::InvalidInput);
    }
  }

  // In a request "//a/b" without a scheme is a path. Outside one it names host "a", except that
  // three slashes without a scheme are again a path.
  if ((!u.scheme.empty() || (!viaRequest && !rest.starts_with("///"))) && rest.starts_with("//")) {
    std::string_view authority = rest.substr(2);
    rest = {};
    if (size_t i = authority.find('/'); i != std::string_view::npos) {
      rest = authority.substr(i);
      authority = authority.substr(0, i);
    }
    if (auto st = parseAuthority(authority, u); !st) return Fail(st.error());
  } else if (!u.scheme.empty() && rest.starts_with('/')) {
    u.omitHost = true;
  }
  if (auto st = u.SetPath(rest); !st) return Fail(st.error());
  return u;
}

// Joins the paths and removes the dot segments in one pass. Both must still be escaped, so that
// "%2F" is not taken for a separator. Base "/a/b/c" with "../d" is joined to "/a/b/../d" and gives
// "/a/d".
std::string resolvePath(std::string_view base, std::string_view ref) {
  std::string full;
  if (ref.empty()) {
    full = base;
  } else if (ref[0] != '/') {
    size_t i = base.rfind('/');
    // The base counts up to and including its last slash; without a slash nothing of it is kept.
    full.assign(base.substr(0, i == std::string_view::npos ? 0 : i + 1));
    full += ref;
  } else {
    full = ref;
  }
  if (full.empty()) return "";

  std::string dst = "/";
  bool first = true, found = true;
  std::string_view remaining = full, elem;
  while (found) {
    auto parts = cut(remaining, '/', &found);
    elem = parts.first;
    remaining = parts.second;
    if (elem == ".") {
      first = false;
      continue;
    }
    if (elem == "..") {
      // The search skips the slash dst starts with. If no other is found, the result is back at
      // the root and the next segment must follow without a slash of its own, hence first = true.
      // Going up from the root stays there.
      size_t index = std::string_view(dst).substr(1).rfind('/');
      if (index == std::string_view::npos) {
        dst = "/";
        first = true;
      } else {
        dst.resize(index + 1);
      }
    } else {
      if (!first) dst += '/';
      dst += elem;
      first = false;
    }
  }
  // A last segment of "." or ".." names a directory, so "/a/b/.." ends as "/a/".
  if (elem == "." || elem == "..") dst += '/';
  // An absolute path begins with an empty segment, which leaves a doubled slash at the front, as
  // in "//a/d"; one of them is dropped.
  if (dst.size() > 1 && dst[1] == '/') dst.erase(0, 1);
  return dst;
}

}  // namespace

std::string Escape(std::string_view s, EscapeMode mode) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Most text needs no escape at all: it is copied whole.
  bool plain = std::none_of(s.begin(), s.end(), [&](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return (c == ' ' && mode == EscapeMode::QueryComponent) || shouldEscape(c, mode);
  });
  if (plain) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c == ' ' && mode == EscapeMode::QueryComponent) {
      // Only query text writes a space as '+'; a real plus sign is escaped as %2B in that mode.
      out += '+';
    } else if (shouldEscape(c, mode)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

// The first pass checks the whole text and notes whether there is anything to decode; the second
// decodes without further checks. An error therefore never comes with a partly decoded result.
Result<std::string> Unescape(std::string_view s, EscapeMode mode) {
  bool host = mode == EscapeMode::Host || mode == EscapeMode::Zone;
  bool plain = true;  // nothing to decode: the text is its own result
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '+' && mode == EscapeMode::QueryComponent) plain = false;
    if (c == '%') {
      plain = false;
      // Two hex digits must follow, so "%4" at the end fails. The bounds test comes first and
      // guards the two reads after it.
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) {
        return Fail(Format("invalid URL escape %q", s.substr(i, 3)), ErrorKind::InvalidInput);
      }
      std::string_view esc = s.substr(i, 3);
      // In a host only escapes of non-ASCII bytes are allowed (and %25 before a zone).
      if (mode == EscapeMode::Host && unhex(s[i + 1]) < 8 && esc != "%25") {
        return Fail(Format("invalid URL escape %q", esc), ErrorKind::InvalidInput);
      }
      if (mode == EscapeMode::Zone) {
        auto v = static_cast<unsigned char>(unhex(s[i + 1]) << 4 | unhex(s[i + 2]));
        // In a zone an escape may stand for '%', a space or a character a host could hold
        // unescaped; "%2F" is refused.
        if (esc != "%25" && v != ' ' && shouldEscape(v, EscapeMode::Host)) {
          return Fail(Format("invalid URL escape %q", esc), ErrorKind::InvalidInput);
        }
      }
      i += 3;
      continue;
    }
    // Raw non-ASCII bytes are let through in a host, while ASCII characters that would need an
    // escape are refused.
    if (host && c < 0x80 && shouldEscape(c, mode)) {
      return Fail(Format("invalid character %q in host name", s.substr(i, 1)), ErrorKind::InvalidInput);
    }
    ++i;
  }
  if (plain) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      // The first pass has made sure that both digits exist and are hex, so the reads need no
      // test.
      out += static_cast<char>(unhex(s[i + 1]) << 4 | unhex(s[i + 2]));
      i += 2;
    } else if (c == '+' && mode == EscapeMode::QueryComponent) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string QueryEscape(std::string_view s) { return Escape(s, EscapeMode::QueryComponent); }
Result<std::string> QueryUnescape(std::string_view s) { return Unescape(s, EscapeMode::QueryComponent); }
std::string PathEscape(std::string_view s) { return Escape(s, EscapeMode::PathSegment); }
Result<std::string> PathUnescape(std::string_view s) { return Unescape(s, EscapeMode::PathSegment); }

// ---- Values

const std::vector<std::string>* Values::Find(std::string_view key) const {
  // index_ holds the position of each key in entries_. The result points into the entry itself and
  // is not a copy.
  auto it = index_.find(std::string(key));
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

std::string Values::Get(std::string_view key) const {
  const auto* v = Find(key);
  // A missing key and an empty first value look the same here; Find tells them apart.
  return v && !v->empty() ? v->front() : std::string();
}

void Values::Set(std::string_view key, std::string value) {
  // The current size is the position the new entry will get, so the entry has to be appended right
  // after. For a known key try_emplace leaves the index as it is.
  auto [it, added] = index_.try_emplace(std::string(key), entries_.size());
  if (!added) {
    // All earlier values are replaced by one, and the key keeps its place in the order.
    entries_[it->second].second.assign(1, std::move(value));
    return;
  }
  entries_.emplace_back(std::string(key), std::vector<std::string>{std::move(value)});
}

void Values::Add(std::string_view key, std::string value) {
  auto [it, added] = index_.try_emplace(std::string(key), entries_.size());
  if (!added) {
    entries_[it->second].second.push_back(std::move(value));
    return;
  }
  entries_.emplace_back(std::string(key), std::vector<std::string>{std::move(value)});
}

void Values::Del(std::string_view key) {
  if (index_.erase(std::string(key)) == 0) return;
  std::erase_if(entries_, [key](const Entry& e) { return e.first == key; });
  // Removing an entry moves the later ones forward, so their stored positions are wrong until the
  // index is built anew.
  index_.clear();
  for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
}

std::string Values::Encode() const {
  std::vector<const Entry*> sorted;
  sorted.reserve(entries_.size());
  for (const auto& e : entries_) sorted.push_back(&e);
  // Pointers are sorted, so the stored order is not touched. Keys are unique, and the values of
  // one key keep their order: b=2, a=1, a=3 gives "a=1&a=3&b=2".
  std::sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) { return a->first < b->first; });
  std::string out;
  for (const Entry* e : sorted) {
    std::string key = QueryEscape(e->first);
    for (const auto& v : e->second) {
      if (!out.empty()) out += '&';
      out += key;
      out += '=';
      out += QueryEscape(v);
    }
  }
  return out;
}

// A bad pair is dropped and reading goes on, so the result holds whatever could be decoded.
// firstError may be null; otherwise it receives the first problem, unless it already holds an
// error.
Values ParseQuery(std::string_view query, std::optional<Error>* firstError) {
  Values values;
  auto note = [firstError](Error e) {
    if (firstError && !*firstError) *firstError = std::move(e);
  };
  while (!query.empty()) {
    auto [piece, rest] = cut(query, '&');
    query = rest;
    // A semicolon spoils the whole piece between two '&': "a=1;b=2" adds nothing. An escaped one
    // is fine, as this test runs before decoding.
    if (piece.find(';') != std::string_view::npos) {
      note(Error("invalid semicolon separator in query", ErrorKind::InvalidInput));
      continue;
    }
    if (piece.empty()) continue;
    // The first '=' separates, so "a=b=c" has the value "b=c" and a bare "a" has an empty one.
    auto [k, v] = cut(piece, '=');
    auto key = QueryUnescape(k);
    if (!key) {
      note(key.error());
      continue;
    }
    auto value = QueryUnescape(v);
    if (!value) {
      note(value.error());
      continue;
    }
    values.Add(*key, std::move(*value));
  }
  return values;
}

// ---- URL

std::string Userinfo::String() const {
  std::string s = Escape(username, EscapeMode::UserPassword);
  if (passwordSet) {
    s += ':';
    s += Escape(password, EscapeMode::UserPassword);
  }
  return s;
}

Status URL::SetPath(std::string_view encoded) {
  auto decoded = Unescape(encoded, EscapeMode::Path);
  if (!decoded) return Fail(decoded.error());
  path = std::move(*decoded);
  // rawPath is kept only where escaping cannot restore the text: "/a%2Fb" decodes to "/a/b", whose
  // escaped form is different. Decoding comes first, so a failure leaves both fields unchanged.
  if (Escape(path, EscapeMode::Path) == encoded) {
    rawPath.clear();
  } else {
    rawPath.assign(encoded);
  }
  return Ok();
}

std::string URL::EscapedPath() const {
  if (!rawPath.empty() && validEncoded(rawPath, EscapeMode::Path)) {
    auto p = Unescape(rawPath, EscapeMode::Path);
    // A rawPath that no longer matches path, for instance after path was assigned directly, is
    // ignored.
    if (p && *p == path) return rawPath;
  }
  // Escaping would turn the request target "*" into "%2A".
  if (path == "*") return "*";
  return Escape(path, EscapeMode::Path);
}

std::string URL::EscapedFragment() const {
  if (!rawFragment.empty() && validEncoded(rawFragment, EscapeMode::Fragment)) {
    auto f = Unescape(rawFragment, EscapeMode::Fragment);
    if (f && *f == fragment) return rawFragment;
  }
  return Escape(fragment, EscapeMode::Fragment);
}

std::string URL::String() const {
  std::string buf;
  if (!scheme.empty()) {
    buf += scheme;
    buf += ':';
  }
  if (!opaque.empty()) {
    buf += opaque;
  } else {
    if (!scheme.empty() || !host.empty() || user) {
      if (!(omitHost && host.empty() && !user)) {
        // With host, path and user all empty there is nothing to introduce, so a bare "x:" stays
        // without slashes.
        if (!host.empty() || !path.empty() || user) buf += "//";
        if (user) {
          buf += user->String();
          buf += '@';
        }
        if (!host.empty()) buf += Escape(host, EscapeMode::Host);
      }
    }
    std::string p = EscapedPath();
    // Without this slash a relative path would run into the host name.
    if (!p.empty() && p[0] != '/' && !host.empty()) buf += '/';
    // A relative path whose first segment holds a colon would read as a scheme.
    if (buf.empty() && cut(p, '/').first.find(':') != std::string_view::npos) buf += "./";
    buf += p;
  }
  if (forceQuery || !rawQuery.empty()) {
    buf += '?';
    buf += rawQuery;
  }
  if (!fragment.empty()) {
    buf += '#';
    buf += EscapedFragment();
  }
  return buf;
}

std::string URL::Redacted() const {
  if (!user || !user->passwordSet) return String();
  URL copy = *this;
  // The change is made on a copy. The fixed text hides the length of the password too, and the
  // user name stays visible.
  copy.user->password = "xxxxx";
  return copy.String();
}

namespace {
std::pair<std::string_view, std::string_view> splitHostPort(std::string_view hostPort) {
  std::string_view host = hostPort, port;
  size_t colon = host.rfind(':');
  // The last colon counts only if a valid port follows. In "[::1]" the rest is ":1]", so there is
  // no port, while "[::1]:80" gives "::1" and "80".
  if (colon != std::string_view::npos && validOptionalPort(host.substr(colon))) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return {host, port};
}
}  // namespace

std::string URL::Hostname() const { return std::string(splitHostPort(host).first); }
std::string URL::Port() const { return std::string(splitHostPort(host).second); }

std::string URL::RequestURI() const {
  std::string result = opaque;
  if (result.empty()) {
    result = EscapedPath();
    // A request line cannot have an empty target, so a URL without a path asks for "/". The
    // fragment is never part of the result.
    if (result.empty()) result = "/";
  } else if (result.starts_with("//")) {
    // An opaque part starting with "//" could be read as a path or a host, so the scheme is put in
    // front.
    result = scheme + ":" + result;
  }
  if (forceQuery || !rawQuery.empty()) {
    result += '?';
    result += rawQuery;
  }
  return result;
}

std::string PercentEncode(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() + s.size() / 2);
  for (unsigned char c : s) {
    // Only the unreserved characters of RFC 3986 are kept, whatever part of a URL the text is for.
    // A space becomes "%20", unlike in QueryEscape.
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                c == '_' || c == '~';
    if (keep) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string QueryUnescapeLoose(std::string_view s) {
  auto d = QueryUnescape(s);
  // Text with a malformed escape comes back exactly as given, with none of its escapes decoded.
  return d ? std::move(*d) : std::string(s);
}

bool IsIPLiteral(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // inet_pton needs a terminated string, which a view does not promise. The 16 bytes of buf are
  // enough for an IPv6 address, the larger of the two.
  std::string h(host);
  unsigned char buf[16];
  return inet_pton(AF_INET, h.c_str(), buf) == 1 || inet_pton(AF_INET6, h.c_str(), buf) == 1;
}

std::string URL::HostHeader() const {
  std::string port = Port();
  bool secure = scheme == "https" || scheme == "wss";
  bool plain = scheme == "http" || scheme == "ws";
  // The default port is cut off together with its colon: "a:80" under http gives "a". Under https
  // the same host is returned unchanged.
  if ((port == "80" && plain) || (port == "443" && secure)) return host.substr(0, host.size() - port.size() - 1);
  return host;
}

Values URL::Query() const { return ParseQuery(rawQuery); }

// Starts from the reference and fills in from this URL what it leaves out. The order of the cases
// matters: a scheme, host or user in the reference means that only the scheme can be inherited,
// and the paths are merged only when no earlier case applies.
URL URL::ResolveReference(const URL& ref) const {
  URL u = ref;
  if (ref.scheme.empty()) u.scheme = scheme;
  if (!ref.scheme.empty() || !ref.host.empty() || ref.user) {
    // An absolute reference or a network-path reference: only dot segments are removed.
    (void)u.SetPath(resolvePath(ref.EscapedPath(), ""));
    return u;
  }
  if (!ref.opaque.empty()) {
    u.user.reset();
    u.host.clear();
    u.path.clear();
    return u;
  }
  // An empty path without a query keeps the query of the base, and its fragment too if the
  // reference brings none. "#x" thus changes the fragment alone.
  if (ref.path.empty() && !ref.forceQuery && ref.rawQuery.empty()) {
    u.rawQuery = rawQuery;
    if (ref.fragment.empty()) {
      u.fragment = fragment;
      u.rawFragment = rawFragment;
    }
  }
  // An opaque base has no path to merge with, so its opaque part is taken over whole.
  if (ref.path.empty() && !opaque.empty()) {
    u.opaque = opaque;
    u.user.reset();
    u.host.clear();
    u.path.clear();
    return u;
  }
  u.host = host;
  u.user = user;
  (void)u.SetPath(resolvePath(EscapedPath(), ref.EscapedPath()));
  return u;
}

Result<URL> URL::Parse(std::string_view ref) const {
  auto r = ParseURL(ref);
  if (!r) return r;
  return ResolveReference(*r);
}

Result<URL> ParseURL(std::string_view raw) {
  bool hasFragment = false;
  // The fragment is cut off before anything else, so a '?' or '/' behind the '#' is not taken for
  // a query or a path.
  auto [rest, frag] = cut(raw, '#', &hasFragment);
  auto u = parse(rest, false);
  if (!u) return Fail(parseError(raw, u.error().message()));
  if (hasFragment) {
    auto f = Unescape(frag, EscapeMode::Fragment);
    if (!f) return Fail(parseError(raw, f.error().message()));
    u->fragment = std::move(*f);
    // As with paths, the written form is kept only if escaping would give another one.
    if (Escape(u->fragment, EscapeMode::Fragment) != frag) u->rawFragment.assign(frag);
  }
  return u;
}

Result<URL> ParseRequestURI(std::string_view raw) {
  // No fragment is split off: in "/a#b" the '#' belongs to the path and is printed as "%23".
  auto u = parse(raw, true);
  if (!u) return Fail(parseError(raw, u.error().message()));
  return u;
}

}  // namespace corvane::base
