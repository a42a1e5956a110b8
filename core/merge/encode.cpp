#include "core/merge/encode.h"

#include "core/base/utf8.h"
#include "core/collection/collection.h"
#include "core/i18n/i18n.h"

namespace corvane::merge {

namespace yaml = base::yaml;

namespace {

constexpr std::string_view kCoreTag = "tag:yaml.org,2002:";

// Characters that only an escape in double quotes can carry (tab and line feed aside).
bool needsEscape(char32_t c) {
  return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F || c == 0x85 || c == 0xFEFF || c == 0x2028 ||
         c == 0x2029 || (c >= 0x80 && c < 0xA0);
}

// Text without bytes that are not UTF-8 and without characters that need an escape; tab is
// allowed, line feed only when lineFeeds.
bool printable(std::string_view s, bool lineFeeds) {
  for (size_t i = 0; i < s.size();) {
    base::Rune r = base::DecodeRune(s, i);
    if (r.invalid || needsEscape(r.cp) || (r.cp == '\n' && !lineFeeds)) return false;
    i += r.len;
  }
  return true;
}

// A text written plain in block context reads back as the same text.
bool plainOK(std::string_view s) {
  if (s.empty() || s.starts_with("---") || s.starts_with("...")) return false;
  if (s.front() == ' ' || s.front() == '\t' || s.back() == ' ' || s.back() == '\t' || s.back() == ':') {
    return false;
  }
  constexpr std::string_view kIndicators = ",[]{}#&*!|>'\"%@`";
  if (kIndicators.find(s.front()) != std::string_view::npos) return false;
  if ((s.front() == '-' || s.front() == '?' || s.front() == ':') &&
      (s.size() == 1 || s[1] == ' ' || s[1] == '\t')) {
    return false;
  }
  if (s.find(": ") != std::string_view::npos || s.find(":\t") != std::string_view::npos ||
      s.find(" #") != std::string_view::npos || s.find("\t#") != std::string_view::npos) {
    return false;
  }
  return s.find('\t') == std::string_view::npos && printable(s, false);
}

std::string doubleQuoted(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    base::Rune r = base::DecodeRune(s, i);
    if (r.invalid) {  // has no escape in YAML; kept so that the read-back check refuses it
      out += s[i++];
      continue;
    }
    char32_t c = r.cp;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\0': out += "\\0"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\v': out += "\\v"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case 0x1B: out += "\\e"; break;
      case 0x85: out += "\\N"; break;
      case 0x2028: out += "\\L"; break;
      case 0x2029: out += "\\P"; break;
      default:
        if (c == 0xFEFF) {
          out += "\\uFEFF";
        } else if (needsEscape(c)) {  // the rest are below U+00A0
          constexpr char kHex[] = "0123456789ABCDEF";
          out += "\\x";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out.append(s.substr(i, r.len));
        }
    }
    i += r.len;
  }
  return out + "\"";
}

// A literal or folded block scalar: the header and the content lines (without indentation;
// an empty view is an empty line). None when the text cannot be written in that style.
struct Block {
  std::string header;
  std::vector<std::string_view> body;
};

std::optional<Block> block(std::string_view text, bool folded) {
  if (!printable(text, true) || text.find_first_not_of('\n') == std::string_view::npos) return std::nullopt;
  size_t end = text.find_last_not_of('\n');
  size_t trailing = text.size() - end - 1;
  std::string_view content = text.substr(0, end + 1);
  size_t lead = content.find_first_not_of('\n');
  if (content[lead] == ' ' || content[lead] == '\t') return std::nullopt;  // would need an indent indicator
  Block b;
  b.header = std::string(folded ? ">" : "|") + (trailing == 0 ? "-" : trailing == 1 ? "" : "+");
  std::vector<std::string_view> ls = splitOn(content, '\n');
  if (!folded) {
    b.body = std::move(ls);
  } else {
    auto normal = [](std::string_view l) { return !l.empty() && l[0] != ' ' && l[0] != '\t'; };
    size_t i = 0;
    for (; i < ls.size() && ls[i].empty(); ++i) b.body.push_back({});  // leading line feeds
    std::string_view prev;
    for (bool first = true; i < ls.size(); first = false) {
      size_t k = 0;
      if (!first) {
        for (k = 1; i < ls.size() && ls[i].empty(); ++i) ++k;  // k line feeds before this line
      }
      if (!first) {
        size_t empties = (normal(prev) && normal(ls[i])) ? k : k - 1;
        for (size_t e = 0; e < empties; ++e) b.body.push_back({});
      }
      b.body.push_back(ls[i]);
      prev = ls[i];
      ++i;
    }
  }
  for (size_t e = 1; e < trailing; ++e) b.body.push_back({});
  return b;
}

std::string blockText(const Block& b, int indent) {
  std::string out = b.header + "\n";
  std::string pad(static_cast<size_t>(indent), ' ');
  for (size_t i = 0; i < b.body.size(); ++i) {
    if (!b.body[i].empty()) out += pad + std::string(b.body[i]);
    out += "\n";
  }
  return out;
}

// libfyaml decides what a block scalar reads as; one that would not read back is quoted.
bool readsBack(const Block& b, std::string_view text) {
  auto doc = yaml::Parse("k: " + blockText(b, 2));
  if (!doc || !*doc) return false;
  const yaml::Node* v = (*doc)->Get("k");
  return v && v->text == text;
}

// Tags are read with their %XX escapes decoded, so a byte that may not stand in a tag as
// written ("%" itself, a blank, "!" or a flow indicator after the handle) is escaped again; a
// verbatim tag may hold "!" and the flow indicators.
std::string escapeTag(std::string_view text, bool verbatim) {
  constexpr std::string_view kMarks = "-#;/?:@&=+$_.~*'()";
  constexpr std::string_view kVerbatimMarks = "!,[]";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    bool asIs = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                kMarks.find(ch) != std::string_view::npos ||
                (verbatim && kVerbatimMarks.find(ch) != std::string_view::npos);
    if (asIs) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string tagText(const std::string& tag) {
  if (tag.empty()) return {};
  std::string_view t = tag;
  if (t.starts_with(kCoreTag)) return "!!" + escapeTag(t.substr(kCoreTag.size()), false);
  if (t.starts_with("!")) return "!" + escapeTag(t.substr(1), false);
  return "!<" + escapeTag(t, true) + ">";
}

// A scalar as written after "key:" or "-": the rest of that line (with its leading blank)
// and, for a block scalar, the content lines that follow.
struct ScalarText {
  std::string head;
  std::string body;
};

class Writer {
 public:
  explicit Writer(bool safe) : safe_(safe) {}
  std::string out;

  void document(const yaml::Node& root) {
    if (root.IsScalar()) {
      comment(root.comment, 0);
      ScalarText s = scalar(root, 2);
      out += s.head.substr(1);
      lineComment(root.lineComment);
      out += "\n" + s.body;
      return;
    }
    if (empty(root)) {
      out += root.IsMapping() ? "{}\n" : "[]\n";
      return;
    }
    entries(root, 0, false);
  }

 private:
  static bool empty(const yaml::Node& n) { return n.IsMapping() ? n.pairs.empty() : n.items.empty(); }

  // The comment above the first entry of a collection, which stands above a "- " line.
  static const std::string& leading(const yaml::Node& n) {
    static const std::string none;
    if (n.IsScalar()) return n.comment;
    if (n.IsMapping()) return n.pairs.empty() ? none : n.pairs.front().key->comment;
    return n.items.empty() ? none : leading(*n.items.front());
  }

  void comment(const std::string& text, int indent) {
    if (text.empty()) return;
    for (std::string_view l : splitOn(text, '\n')) {
      out.append(static_cast<size_t>(indent), ' ');
      out += l.empty() ? "#" : "# " + std::string(l);
      out += "\n";
    }
  }

  void lineComment(std::string_view text) {
    if (text.empty()) return;
    out += " # ";
    for (char c : text) out += c == '\n' ? ' ' : c;
  }

  // The entries of a non-empty collection at indent. With inlineFirst the line is already
  // open at that column (after "- ") and the first entry's comment is already written.
  void entries(const yaml::Node& n, int indent, bool inlineFirst) {
    std::string pad(static_cast<size_t>(indent), ' ');
    if (n.IsMapping()) {
      for (size_t i = 0; i < n.pairs.size(); ++i) {
        const yaml::Pair& p = n.pairs[i];
        if (!(inlineFirst && i == 0)) {
          comment(p.key->comment, indent);
          out += pad;
        }
        out += key(*p.key) + ":";
        value(*p.key, *p.value, indent);
      }
      return;
    }
    for (size_t i = 0; i < n.items.size(); ++i) {
      const yaml::Node& item = *n.items[i];
      if (!(inlineFirst && i == 0)) {
        comment(leading(item), indent);
        out += pad;
      }
      out += "-";
      if (item.IsScalar()) {
        ScalarText s = scalar(item, indent + 2);
        out += s.head;
        lineComment(item.lineComment);
        out += "\n" + s.body;
      } else if (empty(item)) {
        out += item.IsMapping() ? " {}\n" : " []\n";
      } else {
        out += " ";
        entries(item, indent + 2, true);
      }
    }
  }

  // The value after "key:".
  void value(const yaml::Node& k, const yaml::Node& v, int indent) {
    if (!v.IsScalar()) {
      if (empty(v)) out += v.IsMapping() ? " {}" : " []";
      lineComment(k.lineComment);
      out += "\n";
      if (!empty(v)) entries(v, indent + 2, false);
      return;
    }
    std::string note = k.lineComment;
    if (!v.lineComment.empty()) note = note.empty() ? v.lineComment : note + " " + v.lineComment;
    ScalarText s = scalar(v, indent + 2);
    if (v.comment.empty()) {
      out += s.head;
      lineComment(note);
      out += "\n" + s.body;
      return;
    }
    // A comment above a value stands between the key and the value, which moves down.
    lineComment(k.lineComment);
    out += "\n";
    comment(v.comment, indent + 2);
    out.append(static_cast<size_t>(indent + 2), ' ');
    out += s.head.substr(1);
    lineComment(v.lineComment);
    out += "\n" + s.body;
  }

  std::string key(const yaml::Node& k) const {
    if (!k.IsScalar()) return "\"\"";
    std::string tag = tagText(k.tag);
    std::string text;
    if (!safe_ && k.style == yaml::Style::Plain && plainOK(k.text)) {
      text = k.text;
    } else if (!safe_ && k.style == yaml::Style::SingleQuoted && printable(k.text, false)) {
      text = singleQuoted(k.text);
    } else {
      text = doubleQuoted(k.text);
    }
    return tag.empty() ? text : tag + " " + text;
  }

  static std::string singleQuoted(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
      out += c;
      if (c == '\'') out += '\'';
    }
    return out + "'";
  }

  // Block scalar content goes at indent.
  ScalarText scalar(const yaml::Node& n, int indent) const {
    std::string tag = tagText(n.tag);
    std::string prefix = " " + (tag.empty() ? std::string() : tag + " ");
    if (!safe_) {
      switch (n.style) {
        case yaml::Style::Plain:
          if (plainOK(n.text)) return {prefix + n.text, {}};
          break;
        case yaml::Style::SingleQuoted:
          if (printable(n.text, false)) return {prefix + singleQuoted(n.text), {}};
          break;
        case yaml::Style::Literal:
        case yaml::Style::Folded: {
          auto b = block(n.text, n.style == yaml::Style::Folded);
          if (b && readsBack(*b, n.text)) {
            std::string t = blockText(*b, indent);
            size_t nl = t.find('\n');
            return {prefix + t.substr(0, nl), t.substr(nl + 1)};
          }
          break;
        }
        default: break;
      }
    }
    // Quoting a plain scalar would make it a string: its type goes into an explicit tag.
    if (tag.empty() && n.style == yaml::Style::Plain) {
      switch (yaml::Resolve(n)) {
        case yaml::ScalarType::Null: prefix = " !!null "; break;
        case yaml::ScalarType::Bool: prefix = " !!bool "; break;
        case yaml::ScalarType::Int: prefix = " !!int "; break;
        case yaml::ScalarType::Float: prefix = " !!float "; break;
        case yaml::ScalarType::String: break;
      }
    }
    return {prefix + doubleQuoted(n.text), {}};
  }

  bool safe_;
};

std::shared_ptr<yaml::Node> plainKey(const std::string& text) {
  auto k = std::make_shared<yaml::Node>();
  k->text = text;
  k->style = plainOK(text) ? yaml::Style::Plain : yaml::Style::DoubleQuoted;
  if (k->style == yaml::Style::Plain && yaml::Resolve(*k) != yaml::ScalarType::String) {
    k->style = yaml::Style::DoubleQuoted;
  }
  return k;
}

template <class R>
bool canonical(const std::string& generic, const ValuePtr& merged, std::string& out) {
  R record{};
  if (!collection::Unmarshal(generic, record)) return false;
  auto text = collection::Marshal(record);
  if (!text) return false;
  auto back = parse(*text);
  if (!back || !equal(*back, merged)) return false;
  out = std::move(*text);
  return true;
}

}  // namespace

yaml::NodePtr toNode(const ValuePtr& v) {
  switch (v->type) {
    case Value::Type::Absent: return nullptr;
    case Value::Type::Null: {
      auto n = std::make_shared<yaml::Node>();
      n->text = "null";
      return n;
    }
    case Value::Type::Scalar: return v->scalar;
    case Value::Type::Map: {
      auto n = std::make_shared<yaml::Node>();
      n->kind = yaml::Kind::Mapping;
      n->style = yaml::Style::Block;
      n->pairs.reserve(v->map.keys.size());
      for (const std::string& k : v->map.keys) {
        auto kn = v->map.keyNode.find(k);
        yaml::NodePtr key = kn != v->map.keyNode.end() ? kn->second : plainKey(k);
        n->pairs.push_back({std::move(key), toNode(v->map.vals.at(k))});
      }
      return n;
    }
    case Value::Type::List: {
      auto n = std::make_shared<yaml::Node>();
      n->kind = yaml::Kind::Sequence;
      n->style = yaml::Style::Block;
      n->items.reserve(v->list.size());
      for (const ValuePtr& item : v->list) n->items.push_back(toNode(item));
      return n;
    }
  }
  return nullptr;
}

base::Result<std::string> encode(const yaml::NodePtr& root) {
  if (!root) return std::string();
  Writer w(false);
  w.document(*root);
  return std::move(w.out);
}

base::Result<std::string> render(const std::string& kind, const ValuePtr& merged) {
  if (merged->absentOrNull()) return std::string();
  yaml::NodePtr root = toNode(merged);
  Writer w(false);
  w.document(*root);
  // The canonical text is checked against the tree itself, so the generic text it was decoded
  // from needs no check of its own.
  std::string out;
  if ((kind == "root" && canonical<collection::Collection>(w.out, merged, out)) ||
      (kind == "folder" && canonical<collection::Folder>(w.out, merged, out)) ||
      (kind == "request" && canonical<collection::Request>(w.out, merged, out)) ||
      (kind == "environment" && canonical<collection::Environment>(w.out, merged, out))) {
    return out;
  }
  auto back = parse(w.out);
  if (back && equal(*back, merged)) return std::move(w.out);
  // A style carried from the input did not survive as written: every scalar is quoted.
  Writer safe(true);
  safe.document(*root);
  back = parse(safe.out);
  if (back && equal(*back, merged)) return std::move(safe.out);
  return base::Fail(i18n::Errorf("объединённый файл не удаётся записать в YAML"));
}

}  // namespace corvane::merge
