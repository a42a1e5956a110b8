/*
 * Turns JSON values into text, finds a value inside a document by reference, and renders problems
 * and results for output. Two text forms exist side by side: str gives a scalar bare, while canon
 * gives JSON and does the work for str when the value is an array or object. Lookups go through
 * pointer, which decodes one token per step. The ToJSON pair builds its objects by hand in a fixed
 * member order, the result writer calling the problem writer for its list.
 */
#include <cmath>

#include "core/base/format.h"
#include "core/base/http.h"
#include "core/base/json.h"
#include "core/base/text.h"
#include "core/base/url.h"
#include "core/base/path.h"
#include "core/base/utf8.h"
#include "core/contract/internal.h"
#include "core/i18n/i18n.h"

namespace corvane::contract {

std::string numberText(double x) { return base::ShortestFloat(x, -400, 400, 1); }

// A string comes back unquoted and null as empty text, unlike in canon. The three number kinds
// pass through double, so 1 and 1.0 give the same text.
std::string str(const Value& v) {
  switch (v.type()) {
    case Value::value_t::string:
      return v.get_ref<const std::string&>();
    case Value::value_t::null:
      return "";
    case Value::value_t::boolean:
      return v.get<bool>() ? "true" : "false";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float:
      return numberText(v.get<double>());
    default:
      return canon(v);
  }
}

namespace {

// Appends to one shared buffer while recursing, so nesting needs no temporary strings.
// {"b":null,"a":[true,false]} comes out as {"a":[true,false],"b":null}.
void canonInto(std::string& out, const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: out += "null"; break;
    case Value::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float: {
      out += base::JSONNumber(v.get<double>());
      break;
    }
    case Value::value_t::string: base::AppendQuotedJSON(out, v.get_ref<const std::string&>()); break;
    case Value::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        canonInto(out, e);
      }
      out += ']';
      break;
    }
    case Value::value_t::object: {
      // The map keeps its members sorted by byte order already.
      out += '{';
      bool first = true;
      for (const auto& [k, e] : v.items()) {
        if (!first) out += ',';
        first = false;
        base::AppendQuotedJSON(out, k);
        out += ':';
        canonInto(out, e);
      }
      out += '}';
      break;
    }
    // The kinds left over, such as binary, have no JSON form and become null.
    default: out += "null"; break;
  }
}

bool identifier(std::string_view s) {
  if (s.empty()) return false;
  // The cast matters: isalpha is undefined for a negative char, which UTF-8 bytes can be.
  auto head = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
  if (!head(s[0])) return false;
  for (char c : s.substr(1)) {
    if (!head(c) && !std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// "~1" is "/" and "~0" is "~", each read once from left to right, so "~01" is "~1".
std::string unescapeToken(std::string_view tok) {
  std::string out;
  out.reserve(tok.size());
  for (size_t i = 0; i < tok.size(); ++i) {
    // A tilde at the end or before another character stays as it is.
    if (tok[i] == '~' && i + 1 < tok.size() && (tok[i + 1] == '0' || tok[i + 1] == '1')) {
      out += tok[++i] == '0' ? '~' : '/';
    } else {
      out += tok[i];
    }
  }
  return out;
}

}  // namespace

std::string canon(const Value& v) {
  std::string out;
  canonInto(out, v);
  return out;
}

// Returns a pointer into doc, good only while doc lives unchanged, or null when a step fails. An
// empty fragment and "/" both give the whole document. "/paths/~1pets" looks up "paths", then
// "/pets".
const Value* pointer(const Value& doc, std::string_view frag) {
  if (frag.empty() || frag == "/") return &doc;
  if (frag[0] != '/') return nullptr;
  const Value* cur = &doc;
  std::string_view rest = frag.substr(1);
  while (true) {
    size_t slash = rest.find('/');
    std::string_view raw = rest.substr(0, slash);
    // Splitting comes before decoding, so an escaped slash stays inside its token. Percent escapes
    // go first, then tildes; if percent decoding fails, the raw token is used.
    std::string tok = unescapeToken(base::PathUnescape(raw).value_or(std::string(raw)));
    if (cur->is_object()) {
      auto it = cur->find(tok);
      if (it == cur->end()) return nullptr;
      cur = &*it;
    } else if (cur->is_array()) {
      // At most 18 digits keeps idx below 2^64, so the sum below cannot wrap on a 64-bit size_t.
      if (tok.empty() || tok.size() > 18) return nullptr;
      size_t idx = 0;
      for (char c : tok) {
        if (c < '0' || c > '9') return nullptr;
        idx = idx * 10 + size_t(c - '0');
      }
      if (idx >= cur->size()) return nullptr;
      cur = &(*cur)[idx];
    } else {
      return nullptr;
    }
    if (slash == std::string_view::npos) return cur;
    rest = rest.substr(slash + 1);
  }
}

// A name such as x-y fails identifier because of the dash and goes quoted into brackets.
std::string child(const std::string& path, const std::string& name) {
  if (identifier(name)) return path + "." + name;
  return path + "[" + base::Quote(name) + "]";
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Text that doesn't parse as a media type is trimmed and lowercased, so it still works as a key
// whatever its case.
std::string mediaKey(std::string_view v) {
  auto mt = base::ParseMediaType(v);
  return mt ? mt->type : lower(base::TrimSpace(v));
}

// Carries the reference with the error, so that a caller need not cut it out of the message.
struct RefErrorDetail : base::ErrorDetail {
  std::string ref;
};

base::Error refError(const std::string& shown) {
  auto d = std::make_shared<RefErrorDetail>();
  d->ref = shown;
  return i18n::Errorf("не удалось разрешить $ref %s", shown).WithDetail(d);
}

std::string shortLocation(const std::string& loc) { return IsURL(loc) ? loc : base::Base(loc); }

std::string Problem::String() const { return Path.empty() ? Message : Path + ": " + Message; }

// Warnings alone don't fail a result, nor does an absent list.
bool Result::Failed() const {
  if (!Problems) return false;
  for (const auto& p : *Problems) {
    if (!p.Warning) return true;
  }
  return false;
}

std::string ToJSON(const Problem& p) {
  std::string out = "{";
  if (!p.Path.empty()) {
    out += "\"path\":";
    base::AppendQuotedJSON(out, p.Path);
    out += ',';
  }
  out += "\"message\":";
  base::AppendQuotedJSON(out, p.Message);
  if (p.Warning) out += ",\"warning\":true";
  return out + "}";
}

std::string ToJSON(const Result& r) {
  std::string out = "{\"operation\":";
  base::AppendQuotedJSON(out, r.Operation);
  out += ",\"problems\":";
  // An absent list is written as null and an empty one as [], which keeps the two apart.
  if (r.Problems) {
    out += '[';
    for (size_t i = 0; i < r.Problems->size(); ++i) {
      if (i) out += ',';
      out += ToJSON((*r.Problems)[i]);
    }
    out += ']';
  } else {
    out += "null";
  }
  if (!r.SpecError.empty()) {
    out += ",\"specError\":";
    base::AppendQuotedJSON(out, r.SpecError);
  }
  return out + "}";
}

}  // namespace corvane::contract
