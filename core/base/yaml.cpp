#include "core/base/yaml.h"

#include <libfyaml.h>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/base/format.h"
#include "core/base/utf8.h"

namespace corvane::base::yaml {
namespace {

constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";

std::string TokenText(fy_token* t) {
  if (!t) return {};
  size_t len = 0;
  const char* s = fy_token_get_text(t, &len);
  return s ? std::string(s, len) : std::string();
}

Error LineError(int line, std::string_view message) {
  return Error(Format("yaml: line %d: %s", line, message), ErrorKind::InvalidInput);
}

// Sizes saturate so that nested aliases cannot overflow the count.
std::uint64_t AddSat(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

bool IsMergeKey(const Node& key) {
  return key.IsScalar() && key.style == Style::Plain && key.text == "<<" &&
         (key.tag.empty() || key.tag == std::string(kTagPrefix) + "merge");
}

struct Frame {
  std::shared_ptr<Node> node;
  std::uint64_t size = 1;
  int height = 1;  // levels of collections from this one down, itself included
  std::string anchor;
  NodePtr pendingKey;
};

Error TooDeep(int line) { return LineError(line, Format("nesting deeper than %d levels", kMaxDepth)); }

class Builder {
 public:
  Builder(const Options& o, bool comments) : options_(o), comments_(comments) {}

  Status Scalar(fy_event* e) {
    auto n = std::make_shared<Node>();
    n->kind = Kind::Scalar;
    fy_token* value = e->scalar.value;
    switch (fy_token_scalar_style(value)) {
      case FYSS_SINGLE_QUOTED: n->style = Style::SingleQuoted; break;
      case FYSS_DOUBLE_QUOTED: n->style = Style::DoubleQuoted; break;
      case FYSS_LITERAL: n->style = Style::Literal; break;
      case FYSS_FOLDED: n->style = Style::Folded; break;
      default: n->style = Style::Plain; break;
    }
    // libfyaml 0.7 leaks the text it builds for a single-quoted scalar holding doubled quotes,
    // so that text is never asked for: it is decoded here from the source.
    if (n->style != Style::SingleQuoted || !UnquoteSingle(value, *n)) n->text = TokenText(value);
    n->tag = TokenText(e->scalar.tag);
    if (comments_) TakeComments(value, *n);
    Mark(*n, e);
    bool block = n->style == Style::Literal || n->style == Style::Folded;
    // A block scalar's source holds its line breaks; any other scalar may have its own comment
    // on the rest of its line.
    Reached(e, !block, true);
    if (block) {
      if (int line = ShallowBlockLine(value); line > 0) {
        return Fail(LineError(line, "block scalar content must be indented more than its parent"));
      }
    }
    std::string anchor = TokenText(e->scalar.anchor);
    if (!anchor.empty()) anchors_[anchor] = {n, 1, 0};
    return Add(n, 1, 0);
  }

  Status Alias(fy_event* e) {
    std::string name = TokenText(e->alias.anchor);
    const fy_mark* m = fy_event_start_mark(e);
    int line = m ? m->line + 1 : 0;
    auto it = anchors_.find(name);
    if (it == anchors_.end()) return Fail(LineError(line, Format("unknown anchor %q referenced", name)));
    expanded_ = AddSat(expanded_, it->second.size);
    if (expanded_ > options_.maxAliasNodes) {
      return Fail(LineError(line, "document contains excessive aliasing"));
    }
    if (Depth() + it->second.height > kMaxDepth) return Fail(TooDeep(line));
    Reached(e, true, true, true);
    return Add(it->second.node, it->second.size, it->second.height);
  }

  Status Start(fy_event* e, Kind kind) {
    Frame f;
    f.node = std::make_shared<Node>();
    f.node->kind = kind;
    fy_token* start = kind == Kind::Mapping ? e->mapping_start.mapping_start : e->sequence_start.sequence_start;
    // An explicit start token is "{" or "[" for flow collections; block ones start implicitly
    // or with an indicator that is not a bracket.
    std::string startText = TokenText(start);
    f.node->style = (startText == "{" || startText == "[") ? Style::Flow : Style::Block;
    f.node->tag = TokenText(kind == Kind::Mapping ? e->mapping_start.tag : e->sequence_start.tag);
    f.anchor = TokenText(kind == Kind::Mapping ? e->mapping_start.anchor : e->sequence_start.anchor);
    Mark(*f.node, e);
    // Refused here, before the tree is deep enough to exhaust the stack of whoever walks or
    // frees it.
    if (Depth() + 1 > kMaxDepth) return Fail(TooDeep(f.node->line));
    stack_.push_back(std::move(f));
    return Ok();
  }

  Status End(fy_event* e) {
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    // A flow collection ends at its bracket; a block one where the next token begins.
    if (f.node->style == Style::Flow) Reached(e, false, false);
    if (f.node->IsMapping()) {
      if (auto st = FinishMapping(*f.node); !st) return st;
    }
    if (!f.anchor.empty()) anchors_[f.anchor] = {f.node, f.size, f.height};
    return Add(f.node, f.size, f.height);
  }

  NodePtr root() const { return root_; }
  // The length of input up to the end of the last node (and the rest of its line, when the
  // node may carry a comment there): what comes after it holds no node of the document.
  size_t cut() const {
    return restOfLine_ ? std::min(input_.size(), input_.find_first_of("\r\n", reached_)) : reached_;
  }
  // Where the last scalar (or alias) ends; npos when the document has none.
  size_t lastScalar() const { return lastScalar_; }
  // Where the last scalar that is not an alias ends; npos when the document has none.
  size_t lastOwnScalar() const { return lastOwnScalar_; }
  void SetInput(std::string_view input) { input_ = input; }

 private:
  struct Anchored {
    NodePtr node;
    std::uint64_t size = 1;
    int height = 0;
  };

  int Depth() const { return static_cast<int>(stack_.size()); }

  // Only the last node reached counts; its line is searched for its end once, in cut().
  void Reached(fy_event* e, bool restOfLine, bool scalar, bool alias = false) {
    const fy_mark* m = fy_event_end_mark(e);
    if (!m || m->input_pos > input_.size()) return;
    reached_ = m->input_pos;
    restOfLine_ = restOfLine;
    if (scalar) lastScalar_ = m->input_pos;
    if (scalar && !alias) lastOwnScalar_ = m->input_pos;
  }

  // The source of a token, or nothing when its marks do not lie inside the input.
  std::optional<std::string_view> Source(fy_token* t) const {
    const fy_mark* a = fy_token_start_mark(t);
    const fy_mark* b = fy_token_end_mark(t);
    if (!a || !b || b->input_pos < a->input_pos || b->input_pos > input_.size()) return std::nullopt;
    return input_.substr(a->input_pos, b->input_pos - a->input_pos);
  }

  // A single-quoted scalar decoded from its source (libfyaml 0.7 also garbles two escaped
  // quotes in a row: 'x''''y' reads "x'''"): '' is a quote, and line breaks (LF, CR LF or a
  // lone CR) fold as in every flow scalar. False when the source cannot be found.
  bool UnquoteSingle(fy_token* value, Node& n) const {
    std::optional<std::string_view> raw = Source(value);
    if (!raw) return false;
    std::vector<std::string_view> lines;
    for (size_t start = 0;;) {
      size_t nl = raw->find_first_of("\r\n", start);
      lines.push_back(raw->substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
      if (nl == std::string_view::npos) break;
      start = nl + (raw->substr(nl).starts_with("\r\n") ? 2 : 1);
    }
    constexpr std::string_view kBlank = " \t";
    std::string out;
    size_t breaks = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string_view line = lines[i];
      if (i > 0) line.remove_prefix(std::min(line.size(), line.find_first_not_of(kBlank)));
      if (i + 1 < lines.size()) {
        size_t end = line.find_last_not_of(kBlank);
        line = end == std::string_view::npos ? std::string_view() : line.substr(0, end + 1);
      }
      if (i > 0 && line.empty() && i + 1 < lines.size()) {
        ++breaks;
        continue;
      }
      if (i > 0) out += breaks ? std::string(breaks, '\n') : std::string(" ");
      breaks = 0;
      for (size_t j = 0; j < line.size(); ++j) {
        out += line[j];
        if (line[j] == '\'' && j + 1 < line.size() && line[j + 1] == '\'') ++j;
      }
    }
    n.text = std::move(out);
    return true;
  }

  // libfyaml 0.7 takes lines indented no deeper than the block collection holding a block
  // scalar for the scalar's content (in YAML they end it), and then loses or makes up bytes of
  // its text; such a scalar is refused. The line of its first such content line, or 0.
  int ShallowBlockLine(fy_token* value) const {
    if (stack_.empty() || stack_.back().node->style != Style::Block) return 0;
    int parent = stack_.back().node->column - 1;  // the column of its keys or dashes, from 0
    std::optional<std::string_view> source = Source(value);
    const fy_mark* start = fy_token_start_mark(value);
    if (!source || !start) return 0;
    int line = start->line + 1;
    for (size_t pos = 0; pos < source->size(); ++line) {
      size_t end = source->find('\n', pos);
      std::string_view l = source->substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
      bool blank = l.find_first_not_of(" \t\r") == std::string_view::npos;
      if (!blank && static_cast<int>(l.find_first_not_of(' ')) <= parent) return line;
      if (end == std::string_view::npos) break;
      pos = end + 1;
    }
    return 0;
  }

  void TakeComments(fy_token* t, Node& n) {
    if (comment_.empty()) comment_.resize(64 * 1024);
    auto get = [&](fy_comment_placement where) {
      const char* c = fy_token_get_comment(t, comment_.data(), comment_.size(), where);
      return c ? std::string(c) : std::string();
    };
    n.comment = get(fycp_top);
    n.lineComment = get(fycp_right);
  }

  static void Mark(Node& n, fy_event* e) {
    if (const fy_mark* m = fy_event_start_mark(e)) {
      n.line = m->line + 1;
      n.column = m->column + 1;
    }
  }

  Status Add(NodePtr n, std::uint64_t size, int height) {
    if (stack_.empty()) {
      root_ = std::move(n);
      return Ok();
    }
    Frame& p = stack_.back();
    p.size = AddSat(p.size, size);
    p.height = std::max(p.height, height + 1);
    if (p.node->IsSequence()) {
      p.node->items.push_back(std::move(n));
    } else if (!p.pendingKey) {
      p.pendingKey = std::move(n);
    } else {
      p.node->pairs.push_back({std::move(p.pendingKey), std::move(n)});
      p.pendingKey = nullptr;
    }
    return Ok();
  }

  Status FinishMapping(Node& m) const {
    std::unordered_map<std::string_view, int> seen;
    bool hasMerge = false;
    for (const Pair& p : m.pairs) {
      if (IsMergeKey(*p.key)) {
        hasMerge = true;
        continue;
      }
      if (!p.key->IsScalar()) continue;
      auto [it, fresh] = seen.emplace(p.key->text, p.key->line);
      if (!fresh && !options_.allowDuplicateKeys) {
        return Fail(LineError(p.key->line, Format("mapping key %q already defined at line %d",
                                                  p.key->text, it->second)));
      }
    }
    if (!hasMerge) return Ok();

    // Explicit keys win over merged ones; among merged sources the first one wins.
    std::unordered_set<std::string> taken;
    for (const auto& [k, line] : seen) taken.emplace(k);
    std::vector<Pair> out;
    out.reserve(m.pairs.size());
    for (Pair& p : m.pairs) {
      if (!IsMergeKey(*p.key)) {
        out.push_back(std::move(p));
        continue;
      }
      std::vector<const Node*> sources;
      if (p.value->IsMapping()) {
        sources.push_back(p.value.get());
      } else if (p.value->IsSequence()) {
        for (const NodePtr& item : p.value->items) sources.push_back(item.get());
      } else {
        return Fail(LineError(p.key->line, "map merge requires map or sequence of maps as the value"));
      }
      for (const Node* src : sources) {
        if (!src->IsMapping()) {
          return Fail(LineError(src->line, "map merge requires map or sequence of maps as the value"));
        }
        for (const Pair& sp : src->pairs) {
          if (sp.key->IsScalar() && !taken.insert(sp.key->text).second) continue;
          out.push_back(sp);
        }
      }
    }
    m.pairs = std::move(out);
    return Ok();
  }

  Options options_;
  bool comments_;
  size_t reached_ = 0;
  bool restOfLine_ = false;
  size_t lastScalar_ = std::string_view::npos;
  size_t lastOwnScalar_ = std::string_view::npos;
  std::string comment_;  // buffer for comment texts
  std::string_view input_;
  std::vector<Frame> stack_;
  std::unordered_map<std::string, Anchored> anchors_;
  std::uint64_t expanded_ = 0;
  NodePtr root_;
};

// A parser with its own diagnostics object, released together.
struct ParserHandle {
  fy_diag* diag = nullptr;
  fy_parser* parser = nullptr;
  ParserHandle() = default;
  ParserHandle(const ParserHandle&) = delete;
  ParserHandle& operator=(const ParserHandle&) = delete;
  ~ParserHandle() {
    if (parser) fy_parser_destroy(parser);
    if (diag) fy_diag_destroy(diag);
  }
};

// The parser places a fault found at the end of the input (an unclosed bracket or quote) on
// a line after the last one; such a position is moved to the end of the last line, so that
// it always points into the text.
Error ParserError(fy_diag* d, std::string_view text) {
  void* it = nullptr;
  while (fy_diag_error* de = fy_diag_errors_iterate(d, &it)) {
    if (de->type < FYET_ERROR || !de->msg) continue;
    int line = de->line, column = de->column;
    std::string_view body = text;
    if (body.ends_with('\n')) body.remove_suffix(1);
    size_t lastBreak = body.rfind('\n');
    int lines = 1 + static_cast<int>(std::count(body.begin(), body.end(), '\n'));
    if (line > lines) {
      std::string_view last = lastBreak == std::string_view::npos ? body : body.substr(lastBreak + 1);
      if (last.ends_with('\r')) last.remove_suffix(1);
      line = lines;
      column = 1 + static_cast<int>(RuneCount(last));
    }
    return Error(Format("yaml: line %d, column %d: %s", line, column, de->msg), ErrorKind::InvalidInput);
  }
  return Error("yaml: invalid document", ErrorKind::InvalidInput);
}

// The first character that YAML does not allow in a document, with what is wrong with it: a
// byte that is not part of valid UTF-8, or a character outside YAML's printable set (C0
// controls other than tab, line feed and carriage return; C1 controls other than U+0085;
// U+FFFE and U+FFFF). libfyaml 0.7 loops forever on some invalid bytes and corrupts its
// memory on a NUL, so it never sees any of them.
struct Refused {
  size_t at;
  std::string what;
};

// "U+0000": at least four upper-case hexadecimal digits.
std::string CodePoint(char32_t cp) {
  std::string digits;
  for (; cp > 0 || digits.size() < 4; cp >>= 4) digits.insert(digits.begin(), "0123456789ABCDEF"[cp & 0xF]);
  return "U+" + digits;
}

std::optional<Refused> FirstRefused(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') {
        return Refused{i, Format("control character %s is not allowed", CodePoint(b))};
      }
      ++i;
      continue;
    }
    Rune r = DecodeRune(s, i);
    if (r.invalid) return Refused{i, "invalid UTF-8"};
    if (r.cp <= 0x9F && r.cp != 0x85) return Refused{i, Format("control character %s is not allowed", CodePoint(r.cp))};
    if (r.cp == 0xFFFE || r.cp == 0xFFFF) return Refused{i, Format("character %s is not allowed", CodePoint(r.cp))};
    i += r.len;
  }
  return std::nullopt;
}

bool AllDigits(std::string_view s, bool (*ok)(char)) {
  return !s.empty() && std::all_of(s.begin(), s.end(), ok);
}
bool Dec(char c) { return c >= '0' && c <= '9'; }
bool Oct(char c) { return c >= '0' && c <= '7'; }
bool Hex(char c) { return Dec(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsCoreFloat(std::string_view s) {
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return true;
  std::string_view t = s;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  if (t == ".inf" || t == ".Inf" || t == ".INF") return true;
  size_t i = 0, digits = 0;
  while (i < t.size() && Dec(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && Dec(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!AllDigits(t.substr(i), Dec)) return false;
    i = t.size();
  }
  return i == t.size();
}

// libfyaml 0.7 frees a simple key twice, and crashes when the parser is destroyed, if a value
// indicator under an explicit "?" key is followed by blanks holding a tab and then "?", ":",
// "|", ">" or "- " (an error in any case). Such a text is refused before it gets there; the
// test is coarse (any "?" in the text counts) because it only has to cover that error.
std::optional<size_t> TabBeforeIndicator(std::string_view s) {
  if (s.find('?') == std::string_view::npos) return std::nullopt;
  for (size_t colon = s.find(':'); colon != std::string_view::npos; colon = s.find(':', colon + 1)) {
    size_t i = colon + 1;
    bool tab = false;
    for (; i < s.size() && (s[i] == ' ' || s[i] == '\t'); ++i) tab = tab || s[i] == '\t';
    if (!tab || i == s.size()) continue;
    char c = s[i];
    bool dash = c == '-' && (i + 1 == s.size() || std::string_view(" \t\r\n").find(s[i + 1]) != std::string_view::npos);
    if (dash || c == '?' || c == ':' || c == '|' || c == '>') return colon;
  }
  return std::nullopt;
}

// Where a document's nodes end, from a reading of it (see Builder::cut, lastScalar and
// lastOwnScalar).
struct Extent {
  size_t cut = 0;
  size_t lastScalar = std::string_view::npos;
  size_t lastOwnScalar = std::string_view::npos;
};

// One reading of the first document of text, comments kept when asked; extent, when given,
// receives where its nodes end.
Result<NodePtr> ParseOnce(std::string_view text, const Options& options, bool comments, Extent* extent) {
  fy_diag_cfg dcfg;
  fy_diag_cfg_default(&dcfg);
  dcfg.fp = nullptr;
  dcfg.output_fn = nullptr;
  ParserHandle h;
  h.diag = fy_diag_create(&dcfg);
  if (!h.diag) return Fail("yaml: out of memory");
  fy_diag_set_collect_errors(h.diag, true);

  fy_parse_cfg cfg{};
  cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_AUTO |
                                              (comments ? FYPCF_PARSE_COMMENTS : 0));
  cfg.diag = h.diag;
  h.parser = fy_parser_create(&cfg);
  if (!h.parser) return Fail("yaml: out of memory");
  fy_parser* parser = h.parser;
  if (fy_parser_set_string(parser, text.data(), text.size()) != 0) {
    return Fail("yaml: cannot read input");
  }

  Builder b(options, comments);
  b.SetInput(text);
  auto freeEvent = [&](fy_event* e) { fy_parser_event_free(parser, e); };
  for (;;) {
    std::unique_ptr<fy_event, decltype(freeEvent)> e(fy_parser_parse(parser), freeEvent);
    if (!e) {
      if (fy_parser_get_stream_error(parser)) return Fail(ParserError(h.diag, text));
      break;
    }
    Status st;
    switch (e->type) {
      case FYET_SCALAR: st = b.Scalar(e.get()); break;
      case FYET_ALIAS: st = b.Alias(e.get()); break;
      case FYET_MAPPING_START: st = b.Start(e.get(), Kind::Mapping); break;
      case FYET_SEQUENCE_START: st = b.Start(e.get(), Kind::Sequence); break;
      case FYET_MAPPING_END:
      case FYET_SEQUENCE_END: st = b.End(e.get()); break;
      default: break;
    }
    if (!st) return Fail(st.error());
    // Only the first document counts; what follows it is never parsed, except to see whether
    // another document starts there.
    if (e->type == FYET_DOCUMENT_END && options.singleDocument) {
      std::unique_ptr<fy_event, decltype(freeEvent)> next(fy_parser_parse(parser), freeEvent);
      if (!next && fy_parser_get_stream_error(parser)) return Fail(ParserError(h.diag, text));
      if (next && next->type == FYET_DOCUMENT_START) {
        const fy_mark* m = fy_event_start_mark(next.get());
        return Fail(LineError(m ? m->line + 1 : 0, "a second document is not allowed"));
      }
    }
    if (e->type == FYET_DOCUMENT_END || e->type == FYET_STREAM_END) break;
  }
  if (extent) *extent = {b.cut(), b.lastScalar(), b.lastOwnScalar()};
  return b.root();
}

// text without the comments that follow its last scalar, which libfyaml would attach to no
// scalar. The scalar's own comment on the rest of its line stays (after the closing quote of
// a quoted one, and, when key is set, after the ":" that follows it: a key's comment); no
// other scalar follows, so every later "#" after a blank or at the start of a line begins a
// comment.
std::string WithoutTrailingComments(std::string_view text, size_t lastScalar, bool key) {
  constexpr auto npos = std::string_view::npos;
  size_t keep = std::min(lastScalar, text.size());
  if (keep < text.size() && (text[keep] == '\'' || text[keep] == '"')) ++keep;
  if (size_t at = text.find_first_not_of(" \t", keep); key && at != npos && text[at] == ':') keep = at + 1;
  if (size_t at = text.find_first_not_of(" \t", keep); at != npos && text[at] == '#') {
    keep = std::min(text.size(), text.find_first_of("\r\n", at));
  }
  std::string out(text.substr(0, keep));
  for (size_t i = keep; i < text.size(); ++i) {
    char before = i == 0 ? '\n' : text[i - 1];
    if (text[i] == '#' && (before == ' ' || before == '\t' || before == '\n' || before == '\r')) {
      i = text.find_first_of("\r\n", i);
      if (i == npos) break;
    }
    out += text[i];
  }
  return out;
}

// The same tree but for comments. Nodes that both trees share (aliases) are compared once.
bool SameTree(const Node& a, const Node& b, std::unordered_set<const Node*>& seen) {
  if (!seen.insert(&a).second) return true;
  if (a.kind != b.kind || a.style != b.style || a.tag != b.tag || a.text != b.text || a.line != b.line ||
      a.column != b.column || a.items.size() != b.items.size() || a.pairs.size() != b.pairs.size()) {
    return false;
  }
  for (size_t i = 0; i < a.items.size(); ++i) {
    if (!SameTree(*a.items[i], *b.items[i], seen)) return false;
  }
  for (size_t i = 0; i < a.pairs.size(); ++i) {
    if (!SameTree(*a.pairs[i].key, *b.pairs[i].key, seen) || !SameTree(*a.pairs[i].value, *b.pairs[i].value, seen)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool Node::IsNull() const {
  if (!IsScalar()) return false;
  if (tag == std::string(kTagPrefix) + "null") return true;
  if (!tag.empty() || style != Style::Plain) return false;
  return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

const Node* Node::Get(std::string_view key) const {
  for (const Pair& p : pairs) {
    if (p.key->IsScalar() && p.key->text == key) return p.value.get();
  }
  return nullptr;
}

ScalarType Resolve(const Node& n) {
  if (!n.tag.empty()) {
    std::string_view t = n.tag;
    if (t.starts_with(kTagPrefix)) {
      t.remove_prefix(kTagPrefix.size());
      if (t == "null") return ScalarType::Null;
      if (t == "bool") return ScalarType::Bool;
      if (t == "int") return ScalarType::Int;
      if (t == "float") return ScalarType::Float;
    }
    return ScalarType::String;
  }
  if (n.style != Style::Plain) return ScalarType::String;
  if (n.IsNull()) return ScalarType::Null;
  const std::string& s = n.text;
  if (s == "true" || s == "True" || s == "TRUE" || s == "false" || s == "False" || s == "FALSE") {
    return ScalarType::Bool;
  }
  std::string_view v = s;
  if (v.starts_with("0x")) return AllDigits(v.substr(2), Hex) ? ScalarType::Int : ScalarType::String;
  if (v.starts_with("0o")) return AllDigits(v.substr(2), Oct) ? ScalarType::Int : ScalarType::String;
  std::string_view d = v;
  if (!d.empty() && (d[0] == '+' || d[0] == '-')) d.remove_prefix(1);
  if (AllDigits(d, Dec)) return ScalarType::Int;
  return IsCoreFloat(v) ? ScalarType::Float : ScalarType::String;
}

Result<NodePtr> Parse(std::string_view text, const Options& options) {
  if (auto bad = FirstRefused(text)) {
    int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(bad->at), '\n'));
    return Fail(LineError(line, bad->what));
  }
  if (auto at = TabBeforeIndicator(text)) {
    int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(*at), '\n'));
    return Fail(LineError(line, "cannot use tab for indentation of block entry"));
  }
  // libfyaml 0.7 leaks its input when it reads comments of a text it then refuses, and when
  // no scalar follows a comment (the text "#" alone does it, or "[ # c\n]"; an alias is no
  // scalar there: "- &x 1\n# c\n- *x"). So comments are read only of a text already read
  // without them, only up to its last node, and without the comments after its last scalar
  // that is not an alias (the scalar's own one on its line excepted), which belong to no
  // scalar; that reading lends its comments only when it gives the same tree.
  Extent extent;
  auto plain = ParseOnce(text, options, false, &extent);
  std::string_view upToLastNode = text.substr(0, extent.cut);
  if (!options.keepComments || !plain || !*plain || extent.lastOwnScalar > extent.cut ||
      upToLastNode.find('#') == std::string_view::npos) {
    return plain;
  }
  // When aliases follow the last scalar, a comment after that scalar's ":" is still the
  // key's own one.
  bool aliasLast = extent.lastOwnScalar != extent.lastScalar;
  std::string annotatedText = WithoutTrailingComments(upToLastNode, extent.lastOwnScalar, aliasLast);
  auto annotated = ParseOnce(annotatedText, options, true, nullptr);
  std::unordered_set<const Node*> seen;
  if (!annotated || !*annotated || !SameTree(**annotated, **plain, seen)) return plain;
  return annotated;
}

}  // namespace corvane::base::yaml
