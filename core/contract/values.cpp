#include <cmath>

#include "core/base/format.h"
#include "core/base/utf8.h"
#include "core/contract/internal.h"
#include "core/i18n/i18n.h"

namespace corvane::contract {

std::string numberText(double x) { return base::ShortestFloat(x, -400, 400, 1); }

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

void canonString(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<': case '>': case '&':
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
          break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
          } else {
            out += char(c);
          }
      }
      ++i;
      continue;
    }
    base::Rune r = base::DecodeRune(s, i);
    if (r.invalid) {
      out += "\xEF\xBF\xBD";
    } else if (r.cp == 0x2028 || r.cp == 0x2029) {
      out += r.cp == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(s.substr(i, r.len));
    }
    i += r.len;
  }
  out += '"';
}

namespace {

void canonInto(std::string& out, const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: out += "null"; break;
    case Value::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float: {
      double x = v.get<double>();
      out += std::isfinite(x) ? base::ShortestFloat(x, -6, 21, 1) : "null";
      break;
    }
    case Value::value_t::string: canonString(out, v.get_ref<const std::string&>()); break;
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
        canonString(out, k);
        out += ':';
        canonInto(out, e);
      }
      out += '}';
      break;
    }
    default: out += "null"; break;
  }
}

int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool identifier(std::string_view s) {
  if (s.empty()) return false;
  auto head = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
  if (!head(s[0])) return false;
  for (char c : s.substr(1)) {
    if (!head(c) && !std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

std::string canon(const Value& v) {
  std::string out;
  canonInto(out, v);
  return out;
}

std::optional<std::string> percentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    int h = hexVal(s[i + 1]), l = hexVal(s[i + 2]);
    if (h < 0 || l < 0) return std::nullopt;
    out += char(h * 16 + l);
    i += 2;
  }
  return out;
}

const Value* pointer(const Value& doc, std::string_view frag) {
  if (frag.empty() || frag == "/") return &doc;
  if (frag[0] != '/') return nullptr;
  const Value* cur = &doc;
  std::string_view rest = frag.substr(1);
  while (true) {
    size_t slash = rest.find('/');
    std::string_view raw = rest.substr(0, slash);
    std::string tok = percentDecode(raw).value_or(std::string(raw));
    for (size_t p; (p = tok.find("~1")) != std::string::npos;) tok.replace(p, 2, "/");
    for (size_t p; (p = tok.find("~0")) != std::string::npos;) tok.replace(p, 2, "~");
    if (cur->is_object()) {
      auto it = cur->find(tok);
      if (it == cur->end()) return nullptr;
      cur = &*it;
    } else if (cur->is_array()) {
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

std::string child(const std::string& path, const std::string& name) {
  if (identifier(name)) return path + "." + name;
  return path + "[" + base::Quote(name) + "]";
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trimSpace(std::string_view s) {
  auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && sp(s.front())) s.remove_prefix(1);
  while (!s.empty() && sp(s.back())) s.remove_suffix(1);
  return s;
}

namespace {
bool tokenChar(char c) {
  if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) return false;
  return std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}
bool token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!tokenChar(c)) return false;
  }
  return true;
}
}  // namespace

std::string mediaKey(std::string_view v) {
  std::string_view t = trimSpace(v.substr(0, v.find(';')));
  size_t slash = t.find('/');
  bool ok = slash == std::string_view::npos ? token(t)
                                            : token(t.substr(0, slash)) && token(t.substr(slash + 1));
  if (!ok) return lower(trimSpace(v));
  return lower(t);
}

struct RefErrorDetail : base::ErrorDetail {
  std::string ref;
};

base::Error refError(const std::string& shown) {
  auto d = std::make_shared<RefErrorDetail>();
  d->ref = shown;
  return i18n::Errorf("не удалось разрешить $ref %s", shown).WithDetail(d);
}

std::string Problem::String() const { return Path.empty() ? Message : Path + ": " + Message; }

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
    canonString(out, p.Path);
    out += ',';
  }
  out += "\"message\":";
  canonString(out, p.Message);
  if (p.Warning) out += ",\"warning\":true";
  return out + "}";
}

std::string ToJSON(const Result& r) {
  std::string out = "{\"operation\":";
  canonString(out, r.Operation);
  out += ",\"problems\":";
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
    canonString(out, r.SpecError);
  }
  return out + "}";
}

}  // namespace corvane::contract
