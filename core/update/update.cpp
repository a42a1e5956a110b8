/*
 * Downloads a release manifest, decodes its JSON and decides whether one version string is newer
 * than another. Fetch checks the address, sends one GET and hands a 200 body to decode, where a
 * reader fills the structs and stops at the first error. Version checks go from Newer through
 * compare, which parses both strings and turns to comparePre only when the numbers tie and both
 * sides have differing pre-release texts. The two halves share no state.
 */
#include "core/update/update.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <limits>
#include <utility>

#include "core/base/json.h"
#include "core/base/text.h"
#include "core/base/url.h"
#include "core/i18n/i18n.h"
#include "core/netcfg/netcfg.h"

namespace corvane::update {
namespace {

using nlohmann::json;

// Reads the manifest's members by key; null leaves a field zero, unknown keys are ignored,
// and the first member of the wrong type ends the reading with its error.
class reader {
 public:
  // Once set, member returns null and later reads do nothing, so decode can list its fields in a
  // row and test for failure once at the end.
  std::optional<base::Error> err;

  void text(const json& obj, const char* key, std::string& out) {
    const json* v = member(obj, key);
    if (!v) return;
    if (!v->is_string()) return mismatch(key, "string", *v);
    out = v->get<std::string>();
  }
  void integer(const json& obj, const char* key, int64_t& out) {
    const json* v = member(obj, key);
    if (!v) return;
    // A value above INT64_MAX would turn negative in the conversion below, so 9223372036854775808
    // is an error. Numbers with a fraction or exponent, such as 1.0, are refused too.
    if (!v->is_number_integer() || (v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(INT64_MAX))) {
      return mismatch(key, "integer", *v);
    }
    out = v->get<int64_t>();
  }
  void time(const json& obj, const char* key, base::Time& out) {
    std::string s;
    // Looked up before text is called, because a missing or null date must leave out alone instead
    // of sending an empty string to the date parser.
    const json* v = member(obj, key);
    if (!v) return;
    text(obj, key, s);
    if (err) return;
    auto t = base::ParseRFC3339(s);
    if (!t) {
      err = t.error();
      return;
    }
    out = *t;
  }
  template <class F>
  void list(const json& obj, const char* key, F&& each) {
    const json* v = member(obj, key);
    if (!v) return;
    if (!v->is_array()) return mismatch(key, "array", *v);
    for (const json& item : *v) {
      // The callback can set err through this same reader, so it is checked before the next item.
      // An error in the last item is left for decode to find.
      if (err) return;
      if (item.is_null()) {
        // A null item still counts: [null] yields one asset with default fields.
        each(json::object());
      } else if (!item.is_object()) {
        return mismatch(key, "object", item);
      } else {
        each(item);
      }
    }
  }

 private:
  const json* member(const json& obj, const char* key) {
    if (err) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() || it->is_null() ? nullptr : &*it;
  }
  void mismatch(const char* key, const char* want, const json& got) {
    err = i18n::Errorf("поле %q: ожидается %s, получено %s", key, want, base::JSONTypeName(got));
  }
};

base::Result<Manifest> decode(std::string_view body) {
  auto doc = base::ParseJSON(body, {.firstValue = true});
  if (!doc) return base::Fail(doc.error());
  Manifest m;
  // A bare null document decodes to an empty manifest, which Fetch then rejects for its missing
  // version.
  if (doc->is_null()) return m;
  if (!doc->is_object()) {
    return base::Fail(i18n::Errorf("ожидается %s, получено %s", "object", base::JSONTypeName(*doc)));
  }
  reader r;
  r.text(*doc, "version", m.Version);
  r.time(*doc, "date", m.Date);
  r.text(*doc, "notes", m.Notes);
  r.list(*doc, "assets", [&](const json& a) {
    // The reference stays valid while the fields are read, because Assets grows only when the next
    // item starts.
    Asset& x = m.Assets.emplace_back();
    r.text(a, "name", x.Name);
    r.text(a, "os", x.OS);
    r.text(a, "arch", x.Arch);
    r.text(a, "kind", x.Kind);
    r.integer(a, "size", x.Size);
    r.text(a, "sha256", x.SHA256);
    r.text(a, "url", x.URL);
  });
  if (r.err) return base::Fail(*r.err);
  return m;
}

// A decimal integer with an optional sign (pre-release identifiers may carry one); beyond 64
// bits it saturates. Nothing for any
// other text.
std::optional<int64_t> readInt(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // The whole text is checked before any arithmetic, so a long digit run with a letter at its end
  // gives nothing instead of a saturated value.
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Accumulate towards the negative side, which holds one more value than the positive.
  int64_t v = 0;
  for (char c : s) {
    int d = c - '0';
    // Tests for overflow before it happens. With v at -922337203685477580, a digit 8 still fits
    // and gives INT64_MIN, while a 9 makes the bound -922337203685477579 and saturates.
    if (v < (std::numeric_limits<int64_t>::min() + d) / 10) {
      return neg ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    v = v * 10 - d;
  }
  if (neg) return v;
  // INT64_MIN has no positive counterpart, so negating it would overflow.
  if (v == std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::max();
  return -v;
}

int sign(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Empty pieces are kept: n separators give n + 1 pieces, and an empty string gives one empty
// piece.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    size_t i = s.find(sep);
    out.push_back(s.substr(0, i));
    if (i == std::string_view::npos) return out;
    s.remove_prefix(i + 1);
  }
}

}  // namespace

std::optional<Asset> Manifest::Pick(std::string_view os, std::string_view arch, std::string_view kind) const {
  for (const Asset& a : Assets) {
    if (a.OS == os && a.Arch == arch && a.Kind == kind) return a;
  }
  // A second pass, so a universal asset listed earlier cannot win over an exact match listed
  // later.
  for (const Asset& a : Assets) {
    if (a.OS == os && a.Kind == kind && a.Arch == "universal") return a;
  }
  return std::nullopt;
}

base::Result<Manifest> Fetch(const base::Context& parent, std::string_view address) {
  auto [ctx, cancel] = base::WithTimeout(parent, std::chrono::seconds(15));
  // Calls the canceller on every return path, including the early failures.
  struct release {
    base::Canceller c;
    ~release() { c(); }
  } done{cancel};

  // Only checks that the address parses; the request carries the original text.
  auto u = base::ParseURL(address);
  if (!u) return base::Fail(u.error());
  netcfg::HTTPClient client = netcfg::Client(ctx, address, {.MaxBody = kMaxManifestBytes});
  netcfg::Request req{.Method = "GET", .URL = std::string(address), .Header = {{"Cache-Control", "no-cache"}}};
  auto resp = client.Do(ctx, std::move(req));
  if (!resp) return base::Fail(resp.error());
  if (resp->Status != 200) return base::Fail(i18n::Errorf("манифест обновлений: HTTP %d", resp->Status));
  auto m = decode(resp->Body);
  if (!m) return base::Fail(i18n::Errorf("манифест обновлений: %w", m.error()));
  if (m->Version.empty()) return base::Fail(i18n::Errorf("манифест обновлений без версии"));
  return m;
}

bool Newer(std::string_view latest, std::string_view current) {
  if (base::TrimSpace(current) == "dev") return false;
  if (current.empty()) return false;
  return compare(latest, current) == 1;
}

Version parse(std::string_view version) {
  Version v;
  std::string_view s = base::TrimSpace(version);
  if (!s.empty() && s[0] == 'v') s.remove_prefix(1);
  // Build metadata goes first because it may contain hyphens: in "1.0.0+a-b" the hyphen must not
  // start a pre-release.
  s = s.substr(0, s.find('+'));
  if (size_t dash = s.find('-'); dash != std::string_view::npos) {
    v.Pre = std::string(s.substr(dash + 1));
    s = s.substr(0, dash);
  }
  int64_t* parts[] = {&v.Major, &v.Minor, &v.Patch};
  for (int64_t* p : parts) {
    size_t dot = p == &v.Patch ? std::string_view::npos : s.find('.');
    *p = readInt(s.substr(0, dot)).value_or(0);
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  return v;
}

int compare(std::string_view a, std::string_view b) {
  Version x = parse(a), y = parse(b);
  if (int c = sign(x.Major, y.Major)) return c;
  if (int c = sign(x.Minor, y.Minor)) return c;
  if (int c = sign(x.Patch, y.Patch)) return c;
  if (x.Pre == y.Pre) return 0;
  if (x.Pre.empty()) return 1;
  if (y.Pre.empty()) return -1;
  return comparePre(x.Pre, y.Pre);
}

int comparePre(std::string_view a, std::string_view b) {
  std::vector<std::string_view> xs = split(a, '.'), ys = split(b, '.');
  for (size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
    auto nx = readInt(xs[i]), ny = readInt(ys[i]);
    // Two numbers compare by value, so rc.10 is above rc.2, and equal values written differently,
    // such as 01 and 1, move on to the next identifier. If either side is a word, bytes decide.
    if (nx && ny) {
      if (int c = sign(*nx, *ny)) return c;
      continue;
    }
    if (xs[i] == ys[i]) continue;
    return xs[i] < ys[i] ? -1 : 1;
  }
  return sign(int64_t(xs.size()), int64_t(ys.size()));
}

}  // namespace corvane::update
