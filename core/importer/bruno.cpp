// Bruno collection folders and single .bru request files. What the collection model cannot
// hold directly (path parameters, request variables, assertions, folder headers) becomes
// collection variables or script lines, each with a warning.

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <system_error>

#include "core/base/fsutil.h"
#include "core/base/json.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/importer/internal.h"

namespace corvane::importer {
namespace {

using collection::Auth;
using collection::KV;

// Fixed ASCII ranges keep the locale out of parsing; bytes of multi-byte characters count as
// neither letters nor digits.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Script string literals are written in JSON form: JavaScript reads every JSON escape the
// same way, while Go-style escapes such as \a or \U0001F600 would be misread.
std::string q(std::string_view s) { return base::QuoteJSON(s); }

// "name {" or "name [" as a whole line: the name and the opener, or nothing.
std::optional<std::pair<std::string, char>> blockHeader(std::string_view line) {
  // The name must start in the first column, so indented content never passes for a header. "get
  // {" gives "get" and '{', while "get { x" is refused because something follows the opener.
  if (line.empty() || !isAlpha(line[0])) return std::nullopt;
  size_t i = 1;
  while (i < line.size() && (isAlpha(line[i]) || isDigit(line[i]) || line[i] == '_' || line[i] == ':' || line[i] == '-')) ++i;
  std::string name(line.substr(0, i));
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i >= line.size() || (line[i] != '{' && line[i] != '[')) return std::nullopt;
  char open = line[i++];
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i != line.size()) return std::nullopt;
  return std::pair{std::move(name), open};
}

// Only a closer in the first column ends a block, which lets an indented brace inside a script or
// JSON body stay part of the text. Blanks after it are allowed.
bool closes(std::string_view line, char close) {
  if (line.empty() || line[0] != close) return false;
  return std::all_of(line.begin() + 1, line.end(), isBlank);
}

// Tells parseBru which brace blocks to keep as raw text. The three body forms excluded below hold
// "key: value" lines and are parsed as entries instead.
bool textBlock(std::string_view name) {
  if (name.starts_with("script:") || name == "tests" || name == "docs") return true;
  return name.starts_with("body") && name != "body:form-urlencoded" && name != "body:multipart-form" &&
         name != "body:file";
}

// A missing key and an empty value look the same to callers, who treat both as not given.
std::string get(const std::map<std::string, std::string, std::less<>>& d, std::string_view key) {
  auto it = d.find(key);
  return it == d.end() ? std::string() : it->second;
}

// Accepts the text only when all of it is a 64-bit integer: "+7" gives 7, while "7a", "1.5", an
// empty text and an overflow give 0. For a sequence number 0 means unordered, see sortBySeq.
int64_t wholeNumber(std::string_view s) {
  int64_t n = 0;
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return 0;
  return n;
}

// Unlike bruFile::dict, this keeps file order, repeated keys and disabled entries, all of which
// matter for headers and query parameters.
std::vector<KV> rows(const bruFile& f, std::string_view block) {
  std::vector<KV> out;
  auto it = f.dicts.find(block);
  if (it == f.dicts.end()) return out;
  for (const bruKV& e : it->second) out.push_back(makeKV(e.key, e.value, e.disabled));
  return out;
}

// "/:name" in an address, as the name's end or npos.
size_t pathParamEnd(std::string_view url, size_t colon) {
  size_t i = colon + 1;
  // A digit cannot start a name, so "/:80" is left alone, while "/:id.json" ends the name before
  // the dot.
  if (i >= url.size() || !(isAlpha(url[i]) || url[i] == '_')) return std::string_view::npos;
  ++i;
  while (i < url.size() && (isAlpha(url[i]) || isDigit(url[i]) || url[i] == '_' || url[i] == '-')) ++i;
  return i;
}

// Decimal or hexadecimal float syntax with optional sign, fraction and exponent (the
// hexadecimal form needs its p exponent), or NaN and the infinities in any case.
bool floatSyntax(std::string_view s, bool& hex) {
  hex = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  std::string lower = base::ToLower(s);
  if (lower == "nan" || lower == "inf" || lower == "infinity") return true;
  // Moves i past a run of digits and returns its length. The counts before and after the point are
  // added, so ".5" and "5." both pass while a lone "." has no digits and fails.
  auto digits = [&](size_t& i, bool hexDigits) {
    size_t start = i;
    while (i < s.size() && (isDigit(s[i]) || (hexDigits && std::isxdigit(static_cast<unsigned char>(s[i]))))) ++i;
    return i - start;
  };
  size_t i = 0;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    hex = true;
    i = 2;
  }
  size_t n = digits(i, hex);
  if (i < s.size() && s[i] == '.') {
    ++i;
    n += digits(i, hex);
  }
  if (n == 0) return false;
  char e = hex ? 'p' : 'e';
  // In ASCII a capital letter lies 32 below its small one, so this accepts both cases of the
  // exponent mark.
  if (i < s.size() && (s[i] == e || s[i] == e - 32)) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits(i, false) == 0) return false;
  } else if (hex) {
    return false;
  }
  return i == s.size();
}

// The operand as a JavaScript number expression when it reads as a 64-bit float (parsed
// without the locale; an overflow is no number, an underflow is). Decimal forms stay as
// written; NaN, the infinities and hexadecimal floats, which JavaScript spells otherwise or
// not at all, are written in its own form so that the script still compiles.
std::optional<std::string> jsNumber(std::string_view s) {
  bool hex = false;
  if (!floatSyntax(s, hex)) return std::nullopt;
  std::string sign = s.starts_with('-') ? "-" : "";
  std::string_view body = s;
  // std::from_chars takes no leading plus and, in hexadecimal format, no 0x prefix, so both are
  // removed before parsing. The sign is kept aside and the magnitude alone is compared with the
  // limit.
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  std::string lower = base::ToLower(body);
  if (lower == "nan") return std::string("NaN");
  if (lower == "inf" || lower == "infinity") return sign + "Infinity";
  if (hex) body.remove_prefix(2);
  long double v = 0;
  auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v,
                                 hex ? std::chars_format::hex : std::chars_format::general);
  // An out-of-range result does not say in which direction, so the exponent's sign decides:
  // "1e-99999" counts as an underflow and is accepted, "1e99999" is refused. Where long double is
  // wider than double, "1e400" parses and is refused by the comparison with double's maximum.
  if (ec == std::errc::result_out_of_range) {
    if (lower.find(hex ? "p-" : "e-") == std::string::npos) return std::nullopt;
    v = 0;
  } else if (ec != std::errc() || p != body.data() + body.size() ||
             v > static_cast<long double>(std::numeric_limits<double>::max())) {
    return std::nullopt;
  }
  // For decimal input v served only as a range check, and the original spelling is returned.
  // "-0x1p4" is read as 16 and rewritten as a decimal with its minus sign put back.
  if (!hex) return std::string(s);
  return sign + base::JSONNumber(static_cast<double>(v));
}

// The template is appended to "expect(...)." by bruAsserts, which puts the operand in place of %s.
// An operator whose template has no %s ignores its operand.
struct AssertOp {
  std::string_view name, tmpl;
};
constexpr AssertOp kAssertOps[] = {
    {"eq", "to.eql(%s)"},
    {"neq", "to.not.eql(%s)"},
    {"gt", "to.be.above(%s)"},
    {"gte", "to.be.at.least(%s)"},
    {"lt", "to.be.below(%s)"},
    {"lte", "to.be.at.most(%s)"},
    {"in", "to.be.oneOf(%s)"},
    {"notIn", "to.not.be.oneOf(%s)"},
    {"contains", "to.include(%s)"},
    {"notContains", "to.not.include(%s)"},
    {"length", "to.have.lengthOf(%s)"},
    {"matches", "to.match(new RegExp(%s))"},
    {"notMatches", "to.not.match(new RegExp(%s))"},
    {"startsWith", "to.satisfy(v => String(v).startsWith(%s))"},
    {"endsWith", "to.satisfy(v => String(v).endsWith(%s))"},
    {"isEmpty", "to.be.empty"},
    {"isNotEmpty", "to.not.be.empty"},
    {"isNull", "to.be.null"},
    {"isUndefined", "to.be.undefined"},
    {"isDefined", "to.exist"},
    {"isTruthy", "to.be.ok"},
    {"isFalsy", "to.not.be.ok"},
    {"isNumber", "to.be.a('number')"},
    {"isString", "to.be.a('string')"},
    {"isBoolean", "to.be.a('boolean')"},
    {"isArray", "to.be.an('array')"},
    {"isJson", "to.be.an('object')"},
};

// The match is exact, including case. The pointer refers to the constant table, so it stays valid;
// null tells bruAsserts that the word is no operator.
const AssertOp* findOp(std::string_view name) {
  for (const AssertOp& op : kAssertOps) {
    if (op.name == name) return &op;
  }
  return nullptr;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) {
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out;
}

// The order matters when a file holds more than one method block: parseBruRequest takes the first
// found in this list, wherever it stands in the file.
constexpr std::string_view kMethodBlocks[] = {"get",     "post", "put",     "patch", "delete",
                                              "options", "head", "connect", "trace"};

// The blocks a request file may hold: those read here and the ones Bruno writes that have no
// counterpart (request settings, a file body, secret names).
bool requestBlock(std::string_view name) {
  static constexpr std::string_view exact[] = {"meta", "params:path", "params:query", "query", "headers", "docs",
                                               "assert", "tests", "settings"};
  // Any name beginning with one of these passes, known or not. An unsupported body or auth mode is
  // reported by bruBody or bruAuth instead.
  static constexpr std::string_view prefixes[] = {"body:", "auth:", "script:", "vars:"};
  if (std::ranges::find(kMethodBlocks, name) != std::end(kMethodBlocks)) return true;
  if (std::ranges::find(exact, name) != std::end(exact)) return true;
  return std::ranges::any_of(prefixes, [&](std::string_view p) { return name.starts_with(p); });
}

// Entries of a folder in byte order of their names, symbolic links left out: a linked folder
// could loop, and a linked file could lie outside the collection.
struct Entry {
  std::string name;
  bool dir = false;
};
std::vector<Entry> listDir(const std::string& dir) {
  std::vector<Entry> out;
  std::error_code ec;
  // A folder that cannot be opened gives an empty list, and an error midway ends the loop with the
  // entries found so far. The separate sec limits a failed status query to its own entry.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    auto st = it->symlink_status(sec);
    if (sec || std::filesystem::is_symlink(st)) continue;
    out.push_back({it->path().filename().string(), std::filesystem::is_directory(st)});
  }
  // The file system returns entries in no fixed order. Sorting makes imports repeatable and gives
  // sortBySeq its order for ties.
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return out;
}

// A plain file's content; a link, a missing or unreadable file gives nothing.
std::optional<std::string> readPlain(const std::string& path) {
  struct stat st{};
  // lstat looks at the path itself, and the regular-file test also keeps out pipes, on which a
  // read could block.
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  auto data = base::ReadFile(path);
  if (!data) return std::nullopt;
  return std::move(*data);
}

std::optional<bruFile> readBru(const std::string& path) {
  auto data = readPlain(path);
  if (!data) return std::nullopt;
  return parseBru(*data);
}

// Puts numbered items first in ascending order and those with Seq 0 after them: 0, 2, 1 becomes 1,
// 2, 0. The sort is stable, so equal items keep the name order from listDir.
template <class T>
void sortBySeq(std::vector<std::shared_ptr<const T>>& items) {
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
    if ((a->Seq == 0) != (b->Seq == 0)) return a->Seq != 0;
    return a->Seq != 0 && a->Seq < b->Seq;
  });
}

}  // namespace

std::map<std::string, std::string, std::less<>> bruFile::dict(std::string_view block) const {
  std::map<std::string, std::string, std::less<>> out;
  auto it = dicts.find(block);
  if (it == dicts.end()) return out;
  for (const bruKV& e : it->second) {
    // A later entry with the same key replaces an earlier one, and a disabled entry never hides an
    // enabled one.
    if (!e.disabled) out[e.key] = e.value;
  }
  return out;
}

std::string bruFile::text(std::string_view block) const {
  auto it = texts.find(block);
  return it == texts.end() ? std::string() : it->second;
}

// Splits the text into top-level blocks and stores each by its shape: bracket blocks in lists, raw
// text in texts, and the remaining brace blocks in dicts. It has no failure result: lines outside
// a block and entries without a colon are skipped.
bruFile parseBru(std::string_view text) {
  std::string normal;
  normal.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a carriage return directly before a newline is dropped; a lone one stays in the text.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    normal += text[i];
  }
  // These views point into normal, which must stay unchanged until parsing ends. Stored values are
  // copied into strings, so the result does not depend on it.
  std::vector<std::string_view> lines;
  std::string_view rest = normal;
  while (true) {
    size_t nl = rest.find('\n');
    lines.push_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }

  bruFile f;
  for (size_t i = 0; i < lines.size(); ++i) {
    auto header = blockHeader(lines[i]);
    if (!header) continue;
    auto& [name, open] = *header;
    char close = open == '{' ? '}' : ']';
    std::vector<std::string_view> inner;
    size_t j = i + 1;
    // A block that is never closed runs to the end of the file; j then equals lines.size() and the
    // outer loop stops.
    for (; j < lines.size() && !closes(lines[j], close); ++j) {
      std::string_view l = lines[j];
      // Just one indentation level of two spaces is removed, so deeper indentation in scripts and
      // JSON survives.
      if (l.starts_with("  ")) l.remove_prefix(2);
      inner.push_back(l);
    }
    i = j;  // the closing line, or past the end

    if (open == '[') {
      auto& list = f.lists[name];
      for (std::string_view l : inner) {
        // Items may be separated by commas, by lines or by both, and empty pieces are dropped: "a,
        // b," gives "a" and "b".
        while (true) {
          size_t comma = l.find(',');
          std::string_view piece = base::TrimSpace(l.substr(0, comma));
          if (!piece.empty()) list.emplace_back(piece);
          if (comma == std::string_view::npos) break;
          l.remove_prefix(comma + 1);
        }
      }
    } else if (textBlock(name)) {
      std::string joined;
      for (size_t k = 0; k < inner.size(); ++k) {
        if (k) joined += '\n';
        joined += inner[k];
      }
      while (!joined.empty() && (joined.back() == '\n' || joined.back() == ' ')) joined.pop_back();
      // A repeated text block replaces the earlier one, whereas repeated lists and dictionaries
      // are appended to.
      f.texts[name] = std::move(joined);
    } else {
      // Creates the entry even when the block is empty, so a lookup by name still finds that the
      // block was present.
      auto& entries = f.dicts[name];
      for (std::string_view l : inner) {
        l = base::TrimSpace(l);
        // Only the first colon separates, so "time: 10:30" gives the key "time" and the value
        // "10:30".
        size_t colon = l.find(':');
        if (l.empty() || colon == std::string_view::npos) continue;
        bruKV e{std::string(base::TrimSpace(l.substr(0, colon))), std::string(base::TrimSpace(l.substr(colon + 1)))};
        // "~page: 2" becomes the key "page" marked disabled.
        if (e.key.starts_with('~')) {
          e.disabled = true;
          e.key.erase(0, 1);
        }
        entries.push_back(std::move(e));
      }
    }
  }
  return f;
}

// Builds the body from the block that belongs to mode; mode names and block names differ, as in
// formUrlEncoded and body:form-urlencoded. No value means no body, either because none was asked
// for or, with a warning, because the mode is unknown. GraphQL is handled by parseBruRequest
// before this is called.
std::optional<collection::Body> bruBody(const bruFile& f, std::string_view mode, Result& r) {
  collection::Body b;
  if (mode.empty() || mode == "none") return std::nullopt;
  if (mode == "json") {
    b.Type = "json";
    b.JSON = f.text("body:json");
  } else if (mode == "text") {
    b.Type = "text";
    b.Text = f.text("body:text");
  } else if (mode == "xml") {
    b.Type = "xml";
    b.XML = f.text("body:xml");
  } else if (mode == "sparql") {
    b.Type = "text";
    b.Text = f.text("body:sparql");
  } else if (mode == "formUrlEncoded") {
    b.Type = "form";
    b.Form = rows(f, "body:form-urlencoded");
  } else if (mode == "multipartForm") {
    b.Type = "multipart";
    b.Multipart = rows(f, "body:multipart-form");
    for (KV& kv : b.Multipart) {
      // The 7 counts "@file(" and ")". "@file(a.txt|text/plain)" has 23 characters, so 16 are
      // taken from position 6, and cutting at the bar leaves "a.txt".
      if (kv.Value.starts_with("@file(") && kv.Value.ends_with(")") && kv.Value.size() >= 7) {
        std::string inside = kv.Value.substr(6, kv.Value.size() - 7);
        kv.Value = inside.substr(0, inside.find('|'));
        kv.Type = "file";
      }
    }
  } else {
    r.warn("Тип тела Bruno %q не поддерживается", mode);
    return std::nullopt;
  }
  return b;
}

// No value means that the item states no auth of its own, while type "none" is an explicit choice
// of no auth. Fields missing from the auth block come out empty.
std::optional<Auth> bruAuth(const bruFile& f, std::string_view mode, Result& r) {
  if (mode.empty() || mode == "inherit") return std::nullopt;
  Auth a;
  auto d = f.dict("auth:" + std::string(mode));
  auto v = [&](std::string_view key) { return get(d, key); };
  if (mode == "none") {
    a.Type = "none";
  } else if (mode == "basic") {
    a.Type = "basic";
    a.Basic = collection::BasicAuth{v("username"), v("password")};
  } else if (mode == "bearer") {
    a.Type = "bearer";
    a.Bearer = collection::BearerAuth{v("token")};
  } else if (mode == "apikey") {
    a.Type = "apikey";
    a.APIKey = collection::APIKeyAuth{v("key"), v("value"), v("placement") == "queryparams" ? "query" : "header"};
  } else if (mode == "digest") {
    a.Type = "digest";
    a.Digest = collection::DigestAuth{v("username"), v("password")};
  } else if (mode == "ntlm") {
    a.Type = "ntlm";
    a.NTLM = collection::NTLMAuth{.Username = v("username"), .Password = v("password"), .Domain = v("domain"), .Workstation = {}};
  } else if (mode == "awsv4") {
    a.Type = "awsv4";
    a.AWSV4 = collection::AWSV4Auth{v("accessKeyId"), v("secretAccessKey"), v("sessionToken"), v("region"),
                                    v("service")};
  } else if (mode == "oauth2") {
    a.Type = "oauth2";
    collection::OAuth2 o;
    std::string grant = v("grant_type");
    // An unknown or missing grant type falls back to client_credentials.
    o.GrantType = grant == "client_credentials" || grant == "password" || grant == "authorization_code"
                      ? grant
                      : "client_credentials";
    o.AccessTokenURL = v("access_token_url");
    o.AuthURL = v("authorization_url");
    o.ClientID = v("client_id");
    o.ClientSecret = v("client_secret");
    o.Scope = v("scope");
    o.Username = v("username");
    o.Password = v("password");
    o.RedirectURI = v("callback_url");
    o.PKCE = v("pkce") == "true";
    if (v("credentials_placement") == "body") o.ClientAuth = "body";
    a.OAuth2 = std::move(o);
  } else {
    // The result is "none" and not an empty optional, because the latter is what "inherit" gives.
    r.warn("Авторизация Bruno %q не поддерживается — заменена на «без авторизации»", mode);
    a.Type = "none";
  }
  return a;
}

// The two kinds of variables are written differently. A pre-request value is text: it is quoted,
// and its placeholders are expanded when the script runs. A post-response value is a JavaScript
// expression, so it is inserted unquoted.
std::pair<std::string, std::string> bruVarsScripts(const bruFile& f) {
  std::vector<std::string> pre, post;
  if (auto it = f.dicts.find("vars:pre-request"); it != f.dicts.end()) {
    for (const bruKV& e : it->second) {
      if (e.disabled) continue;
      pre.push_back("pm.variables.set(" + q(e.key) + ", pm.variables.replaceIn(" + q(e.value) + "));");
    }
  }
  if (auto it = f.dicts.find("vars:post-response"); it != f.dicts.end()) {
    for (const bruKV& e : it->second) {
      if (e.disabled) continue;
      // Each expression has its own try block, so one that throws, say on a missing response
      // field, yields undefined and the later lines still run.
      post.push_back("bru.setVar(" + q(e.key) + ", (() => { try { return " + e.value +
                     "; } catch (e) { return undefined; } })());");
    }
  }
  return {joinLines(pre), joinLines(post)};
}

// Writes an assertion operand as JavaScript source. Numbers and keywords stay bare, text that
// already opens like a literal is passed through, and other text is quoted. A comma list becomes
// an array: "1, abc" gives [1, "abc"].
std::string bruLiteral(std::string_view operand) {
  if (operand.empty()) return "\"\"";
  if (auto n = jsNumber(operand)) return *n;
  if (operand == "null" || operand == "true" || operand == "false" || operand == "undefined") {
    return std::string(operand);
  }
  // Checked before the comma split, so that an operand such as [1,2] is not cut into pieces.
  if (operand[0] == '"' || operand[0] == '\'' || operand[0] == '[' || operand[0] == '{') return std::string(operand);
  if (operand.find(',') == std::string_view::npos) return q(operand);
  std::string out = "[";
  bool first = true;
  while (true) {
    size_t comma = operand.find(',');
    if (!first) out += ", ";
    first = false;
    // The piece contains no comma, so the recursion goes one level deep at most. An empty piece
    // becomes an empty string literal.
    out += bruLiteral(base::TrimSpace(operand.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    operand.remove_prefix(comma + 1);
  }
  return out + "]";
}

std::string bruAsserts(const bruFile& f, Result& r) {
  std::vector<std::string> lines;
  auto it = f.dicts.find("assert");
  if (it == f.dicts.end()) return {};
  for (const bruKV& e : it->second) {
    if (e.disabled) continue;
    std::string_view value = base::TrimSpace(std::string_view(e.value));
    // The first word is taken as the operator: key "res.status" with value "eq 200" gives
    // expect(res.status).to.eql(200), in a test named "res.status: eq 200".
    size_t space = value.find(' ');
    std::string_view opName = value.substr(0, space);
    std::string_view operand = space == std::string_view::npos ? std::string_view() : value.substr(space + 1);
    const AssertOp* op = findOp(opName);
    if (!op) {
      // When the first word is no operator, the whole value is compared for equality, so a plain
      // "200" means the same as "eq 200".
      op = findOp("eq");
      operand = value;
    }
    std::string check(op->tmpl);
    if (size_t at = check.find("%s"); at != std::string::npos) {
      check.replace(at, 2, bruLiteral(base::TrimSpace(operand)));
    }
    lines.push_back("test(" + q(e.key + ": " + e.value) + ", () => expect(" + e.key + ")." + check + ");");
  }
  if (!lines.empty()) r.warn("Блоки assert Bruno превращены в тесты");
  return joinLines(lines);
}

// Serves both collection.bru and folder.bru. Header lines are passed to joinCode ahead of the
// block's own pre-request script, and no value is returned when neither script has content.
std::optional<collection::Scripts> bruLevelScripts(const bruFile& f, Result& r) {
  std::vector<std::string> lines;
  if (auto it = f.dicts.find("headers"); it != f.dicts.end()) {
    for (const bruKV& e : it->second) {
      if (e.disabled) continue;
      lines.push_back("pm.request.headers.upsert({ key: " + q(e.key) + ", value: pm.variables.replaceIn(" +
                      q(e.value) + ") });");
    }
  }
  if (!lines.empty()) r.warn("Заголовки уровня коллекции/папки Bruno перенесены в pre-request скрипт");
  collection::Scripts s;
  s.Pre = joinCode(joinLines(lines), f.text("script:pre-request"));
  s.Post = joinCode(f.text("script:post-response"), f.text("tests"));
  if (s.Pre.empty() && s.Post.empty()) return std::nullopt;
  return s;
}

// Turns one request file into a request and records warnings and path variables in r. A file
// without a method block still gives a request, with method GET and an empty address.
collection::Request parseBruRequest(std::string_view text, Result& r) {
  bruFile f = parseBru(text);
  auto meta = f.dict("meta");
  collection::Request req;
  req.Type = "http";
  req.Name = get(meta, "name");
  if (base::TrimSpace(std::string_view(req.Name)).empty()) req.Name = "Request";
  req.Seq = wholeNumber(get(meta, "seq"));

  std::string url, bodyMode, authMode;
  req.Method = "GET";
  for (std::string_view m : kMethodBlocks) {
    if (!f.dicts.contains(m)) continue;
    req.Method = base::ToUpper(m);
    auto d = f.dict(m);
    url = get(d, "url");
    bodyMode = get(d, "body");
    authMode = get(d, "auth");
    break;
  }

  std::string base = splitURL(url).base;
  auto params = f.dict("params:path");
  // Writing the bound as i + 1 < size also covers an empty address, where size - 1 would wrap
  // around. In "/users/:id/x" i is 6 and end is 10, so the name is the 2 characters from 8, and
  // the 3 characters from 7 become "{{id}}".
  for (size_t i = 0; i + 1 < base.size(); ++i) {
    if (base[i] != '/' || base[i + 1] != ':') continue;
    size_t end = pathParamEnd(base, i + 1);
    if (end == std::string::npos) continue;
    std::string name = base.substr(i + 2, end - i - 2);
    base.replace(i + 1, end - i - 1, "{{" + name + "}}");
    // A parameter without an enabled entry in params:path is added with an empty value.
    r.addVar(name, get(params, name));
    r.warn("Path-параметры Bruno (:id) превращены в {{id}} (значения — в переменных коллекции)");
  }
  // Only the base part of the address is kept; the query parameters come from the params:query and
  // query blocks.
  req.URL = std::move(base);
  req.Params = rows(f, "params:query");
  for (KV& kv : rows(f, "query")) req.Params.push_back(std::move(kv));  // the block's older name
  req.Headers = rows(f, "headers");

  if (get(meta, "type") == "graphql" || bodyMode == "graphql") {
    req.Type = "graphql";
    req.GraphQL = collection::GraphQL{.Query = f.text("body:graphql"), .Variables = f.text("body:graphql:vars"), .OperationName = {}};
    // GET is also the default for a file without a method block; any other method is kept as
    // written.
    if (req.Method == "GET") req.Method = "POST";
  } else {
    req.Body = bruBody(f, bodyMode, r);
  }
  req.Auth = bruAuth(f, authMode, r);
  req.Docs = f.text("docs");

  auto [preVars, postVars] = bruVarsScripts(f);
  collection::Scripts s;
  s.Pre = joinCode(preVars, f.text("script:pre-request"));
  // Variables come first so that the script, the assertions and the tests after them can use the
  // values just set.
  s.Post = joinCode(joinCode(joinCode(postVars, f.text("script:post-response")), bruAsserts(f, r)), f.text("tests"));
  if (!s.Pre.empty() || !s.Post.empty()) req.Scripts = std::move(s);

  // The views refer to keys held by f. The set reports a name once even if it occurs as both a
  // brace and a bracket block, and makes the warnings come in sorted order.
  std::set<std::string_view> blocks;
  for (const auto& [name, _] : f.dicts) blocks.insert(name);
  for (const auto& [name, _] : f.texts) blocks.insert(name);
  for (const auto& [name, _] : f.lists) blocks.insert(name);
  for (std::string_view name : blocks) {
    if (!requestBlock(name)) r.warn("Блок Bruno %q не поддерживается — пропущен", name);
  }
  return req;
}

// Fills folder from dir and calls itself for each subfolder. Files that cannot be read are skipped
// without ending the import. The folder's own folder.bru is not read here but by the caller one
// level up, before it descends.
void bruDir(const std::string& dir, collection::Folder& folder, Result& r, bool root) {
  for (const Entry& e : listDir(dir)) {
    // Only the top-level environments folder is special, as Bruno reads it separately; a deeper
    // one of that name is an ordinary folder.
    if (e.name.starts_with('.') || e.name == "node_modules" || (root && e.dir && e.name == "environments")) continue;
    std::string path = base::Join({dir, e.name});
    if (!e.dir) {
      if (!e.name.ends_with(".bru") || e.name == "folder.bru" || e.name == "collection.bru") continue;
      auto data = readPlain(path);
      if (!data) continue;
      folder.Requests.push_back(std::make_shared<collection::Request>(parseBruRequest(*data, r)));
      continue;
    }
    auto sub = std::make_shared<collection::Folder>();
    // The directory name stands unless folder.bru gives a name that is not blank. Without a
    // folder.bru Seq stays unset by this code.
    sub->Name = e.name;
    if (auto fb = readBru(base::Join({path, "folder.bru"}))) {
      auto meta = fb->dict("meta");
      if (std::string name = get(meta, "name"); !base::TrimSpace(std::string_view(name)).empty()) sub->Name = name;
      sub->Seq = wholeNumber(get(meta, "seq"));
      // Folder and collection files name their auth mode in an "auth" block, whereas requests name
      // it in the method block.
      sub->Auth = bruAuth(*fb, get(fb->dict("auth"), "mode"), r);
      sub->Scripts = bruLevelScripts(*fb, r);
    }
    bruDir(path, *sub, r, false);
    folder.Folders.push_back(std::move(sub));
  }
  sortBySeq(folder.Requests);
  sortBySeq(folder.Folders);
}

// Imports a whole collection folder. It fails only when dir itself is unusable; optional files
// such as bruno.json and collection.bru may be absent, and then the directory name and empty
// settings serve.
base::Result<Result> Bruno(const std::string& dir) {
  // stat reads a C string and would stop at an embedded NUL, thus testing a different path from
  // the one given.
  if (base::HasNul(dir)) return base::Fail(base::ErrnoError(EINVAL, dir));
  struct stat st{};
  // stat follows links, so the collection folder itself may be a symbolic link, unlike the entries
  // inside it.
  if (stat(dir.c_str(), &st) != 0) return base::Fail(base::ErrnoError(errno, dir));
  if (!S_ISDIR(st.st_mode)) return base::Fail(base::ErrnoError(ENOTDIR, dir));

  std::string name = base::Base(base::Clean(dir));
  if (auto data = readPlain(base::Join({dir, "bruno.json"}))) {
    if (auto doc = parseObject(*data)) {
      if (std::string n = member(*doc, "name"); !n.empty()) name = n;
    }
  }
  Result r = newResult("bruno", name);

  if (auto cf = readBru(base::Join({dir, "collection.bru"}))) {
    r.Auth = bruAuth(*cf, get(cf->dict("auth"), "mode"), r);
    // At collection level these become collection variables and are not turned into script lines
    // as they are for a request.
    if (auto it = cf->dicts.find("vars:pre-request"); it != cf->dicts.end()) {
      for (const bruKV& e : it->second) {
        if (!e.disabled) r.addVar(e.key, e.value);
      }
    }
    r.Scripts = bruLevelScripts(*cf, r);
  }

  bruDir(dir, r.Root, r, true);

  std::string envDir = base::Join({dir, "environments"});
  struct stat est{};
  // lstat keeps a linked environments folder out, matching how listDir treats links.
  if (lstat(envDir.c_str(), &est) == 0 && S_ISDIR(est.st_mode)) {
    for (const Entry& e : listDir(envDir)) {
      if (e.dir || !e.name.ends_with(".bru")) continue;
      auto ef = readBru(base::Join({envDir, e.name}));
      if (!ef) continue;
      collection::Environment env;
      // Removes the 4 characters of ".bru", so "Local.bru" becomes "Local".
      env.Name = e.name.substr(0, e.name.size() - 4);
      if (auto it = ef->dicts.find("vars"); it != ef->dicts.end()) {
        for (const bruKV& kv : it->second) env.Variables.push_back({kv.key, kv.value, false});
      }
      if (auto it = ef->lists.find("vars:secret"); it != ef->lists.end()) {
        // This block lists only names, so each variable is added with an empty value and its last
        // field set to true.
        for (const std::string& n : it->second) env.Variables.push_back({n, "", true});
      }
      r.Environments.push_back(std::move(env));
    }
  }
  if (!r.Environments.empty()) r.warn("Значения секретных переменных Bruno не экспортируются — заполните их в окружениях");
  return r;
}

}  // namespace corvane::importer
