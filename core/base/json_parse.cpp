// The fast JSON reader behind ParseJSON. It builds the document directly from the text and
// accepts exactly what the library's parser accepts, with the same values and number types;
// whenever it meets anything else (bad syntax, bad UTF-8, a number it cannot convert,
// nesting past the limit, a BOM it cannot take) it gives up and the library reader runs
// instead, so that every error and every corner case comes out as before.
#include <malloc.h>

#include <array>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/base/hex.h"
#include "core/base/json.h"
#include "core/base/json_library.h"
#include "core/base/utf8.h"

namespace corvane::base {
namespace {

// Bytes a string can hold as they stand: everything but controls, the quote, the backslash
// and the start of a multi-byte sequence, which all need a closer look.
constexpr auto kPlainByte = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[size_t(c)] = c != '"' && c != '\\';
  return t;
}();

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A document is a tree of many small blocks. By default glibc keeps small freed blocks
// aside unmerged and merges them all later in one pass, when they have long left the cache;
// for a body of a few megabytes that pass costs three times the parse. Merged as they are
// freed, while still in cache, a tree goes in a fraction of that. Set before main, while the
// program has one thread.
[[maybe_unused]] const bool kMergeFreedBlocksAtOnce = mallopt(M_MXFAST, 0) == 1;

template <class J>
class Reader {
 public:
  using string_t = typename J::string_t;
  using object_t = typename J::object_t;
  using array_t = typename J::array_t;

  Reader(std::string_view text, const JSONParseOptions& opts)
      : p_(text.data()), end_(text.data() + text.size()), opts_(opts) {}

  // The document, or nothing when the library reader has to judge the text.
  std::optional<J> run() {
    if (p_ != end_ && static_cast<unsigned char>(*p_) == 0xEF) {
      if (end_ - p_ < 3 || std::memcmp(p_, "\xEF\xBB\xBF", 3) != 0) return std::nullopt;
      p_ += 3;
    }
    if (!document()) return std::nullopt;
    if (!opts_.firstValue) {
      skipSpace();
      if (p_ != end_) return std::nullopt;
    }
    return std::move(values_.back());
  }

 private:
  struct Frame {
    size_t values;  // where its members start on values_
    size_t keys;    // and their names on keys_ (objects only)
    bool object;
  };

  void skipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // One value with everything inside it, ending on values_. Containers are read with an
  // explicit stack, so depth costs no native stack.
  bool document() {
  value:
    skipSpace();
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
      case '[': {
        bool object = *p_ == '{';
        if (frames_.size() >= opts_.maxDepth) return false;
        ++p_;
        skipSpace();
        if (p_ != end_ && *p_ == (object ? '}' : ']')) {
          ++p_;
          values_.emplace_back(object ? J::value_t::object : J::value_t::array);
          goto after;
        }
        frames_.push_back({values_.size(), keyCount_, object});
        if (object) goto key;
        goto value;
      }
      case '"': {
        J& v = values_.emplace_back(J::value_t::string);
        if (!string(v.template get_ref<string_t&>())) return false;
        goto after;
      }
      case 't':
        if (!word("true")) return false;
        values_.emplace_back(true);
        goto after;
      case 'f':
        if (!word("false")) return false;
        values_.emplace_back(false);
        goto after;
      case 'n':
        if (!word("null")) return false;
        values_.emplace_back(nullptr);
        goto after;
      default:
        if (!number()) return false;
        goto after;
    }

  key:
    skipSpace();
    if (p_ == end_ || *p_ != '"') return false;
    if (keys_.size() == keyCount_) keys_.emplace_back();
    if (!string(keys_[keyCount_])) return false;
    ++keyCount_;
    skipSpace();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    goto value;

  after:
    if (frames_.empty()) return true;
    skipSpace();
    if (p_ == end_) return false;
    {
      Frame& f = frames_.back();
      if (*p_ == ',') {
        ++p_;
        if (f.object) goto key;
        goto value;
      }
      if (*p_ != (f.object ? '}' : ']')) return false;
      ++p_;
      J made = f.object ? object(f) : array(f);
      values_.resize(f.values);
      keyCount_ = f.keys;
      frames_.pop_back();
      values_.push_back(std::move(made));
    }
    goto after;
  }

  bool word(std::string_view w) {
    if (size_t(end_ - p_) < w.size() || std::memcmp(p_, w.data(), w.size()) != 0) return false;
    p_ += w.size();
    return true;
  }

  // The string at p_ (on its opening quote) into out.
  bool string(string_t& out) {
    ++p_;
    out.clear();
    const char* run = p_;
    while (true) {
      while (p_ != end_ && kPlainByte[static_cast<unsigned char>(*p_)]) ++p_;
      if (p_ == end_) return false;
      auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        out.append(run, size_t(p_ - run));
        ++p_;
        return true;
      }
      if (c >= 0x80) {
        // The library's limits are these too: no overlong forms, no surrogates, nothing past
        // U+10FFFF.
        Rune r = DecodeRune(std::string_view(p_, size_t(end_ - p_)), 0);
        if (r.invalid) return false;
        p_ += r.len;
        continue;
      }
      if (c != '\\') return false;
      out.append(run, size_t(p_ - run));
      if (!escape(out)) return false;
      run = p_;
    }
  }

  // The escape at p_ (on its backslash), appended to out.
  bool escape(string_t& out) {
    if (end_ - p_ < 2) return false;
    char e = p_[1];
    p_ += 2;
    static constexpr std::string_view kNamed = "\"\\/bfnrt", kMeans = "\"\\/\b\f\n\r\t";
    if (size_t i = kNamed.find(e); i != std::string_view::npos) {
      out.push_back(kMeans[i]);
      return true;
    }
    if (e != 'u') return false;
    int cp = hex4();
    if (cp < 0 || (cp >= 0xDC00 && cp <= 0xDFFF)) return false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      p_ += 2;
      int low = hex4();
      if (low < 0xDC00 || low > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendRune(out, char32_t(cp));
    return true;
  }

  int hex4() {
    if (end_ - p_ < 4) return -1;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      int h = HexDigit(p_[i]);
      if (h < 0) return -1;
      v = v * 16 + h;
    }
    p_ += 4;
    return v;
  }

  // The number at p_, typed as the library types it: an integer without sign is unsigned,
  // one with a sign is signed, and one that does not fit, or has a fraction or exponent, is
  // a double.
  bool number() {
    const char* start = p_;
    bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_ || !isDigit(*p_)) return false;
    uint64_t mag = 0;
    bool fits = true;
    if (*p_ == '0') {
      ++p_;
    } else {
      for (; p_ != end_ && isDigit(*p_); ++p_) {
        fits = fits && !__builtin_mul_overflow(mag, 10u, &mag) &&
               !__builtin_add_overflow(mag, uint64_t(*p_ - '0'), &mag);
      }
    }
    bool integer = true;
    if (p_ != end_ && *p_ == '.') {
      integer = false;
      ++p_;
      if (p_ == end_ || !isDigit(*p_)) return false;
      while (p_ != end_ && isDigit(*p_)) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      integer = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !isDigit(*p_)) return false;
      while (p_ != end_ && isDigit(*p_)) ++p_;
    }
    // Text that runs on into number characters is not a number the way the library sees
    // it; let it decide.
    if (p_ != end_ && (isDigit(*p_) || *p_ == '.' || *p_ == 'e' || *p_ == 'E' || *p_ == '+' ||
                       *p_ == '-'))
      return false;
    if (opts_.keepNumbers) {
      std::string_view text(start, size_t(p_ - start));
      if constexpr (std::is_same_v<J, nlohmann::json>) {
        values_.push_back(MakeNumberLiteral(text));
      } else {
        values_.push_back(MakeOrderedNumberLiteral(text));
      }
      return true;
    }
    if (integer && fits) {
      if (!negative) {
        values_.emplace_back(uint64_t(mag));
        return true;
      }
      if (mag <= uint64_t(1) << 63) {
        values_.emplace_back(int64_t(0 - mag));
        return true;
      }
    }
    double d;
    auto [ptr, ec] = std::from_chars(start, p_, d);
    if (ec != std::errc() || ptr != p_) return false;
    values_.emplace_back(d);
    return true;
  }

  J array(const Frame& f) {
    J made(J::value_t::array);
    auto& a = made.template get_ref<array_t&>();
    a.reserve(values_.size() - f.values);
    for (size_t i = f.values; i < values_.size(); ++i) a.push_back(std::move(values_[i]));
    return made;
  }

  // Members go in as written; a name given twice keeps its place and takes the last value.
  J object(const Frame& f) {
    J made(J::value_t::object);
    auto& o = made.template get_ref<object_t&>();
    size_t n = values_.size() - f.values;
    if constexpr (std::is_same_v<J, nlohmann::json>) {
      for (size_t i = 0; i < n; ++i) {
        string_t& k = keys_[f.keys + i];
        J& v = values_[f.values + i];
        // Names often come sorted; then each member goes in at the end without a search.
        if (o.empty() || std::prev(o.end())->first < k) {
          o.emplace_hint(o.end(), k, std::move(v));
        } else {
          o.insert_or_assign(k, std::move(v));
        }
      }
    } else {
      o.reserve(n);
      // A few members are checked for repeats one by one; many go through an index.
      constexpr size_t kLinear = 16;
      std::unordered_map<std::string_view, size_t> index;
      for (size_t i = 0; i < n; ++i) {
        string_t& k = keys_[f.keys + i];
        J& v = values_[f.values + i];
        size_t at = o.size();
        if (n <= kLinear) {
          for (size_t j = 0; j < o.size(); ++j) {
            if (o.begin()[j].first == k) at = j;
          }
        } else if (auto it = index.find(k); it != index.end()) {
          at = it->second;
        }
        if (at < o.size()) {
          o.begin()[at].second = std::move(v);
          continue;
        }
        o.emplace_back(k, std::move(v));
        if (n > kLinear) index.emplace(o.back().first, at);
      }
    }
    return made;
  }

  const char* p_;
  const char* end_;
  const JSONParseOptions& opts_;
  std::vector<J> values_;
  // Names of the members being read; the strings stay allocated between objects so that
  // their buffers are reused, and keyCount_ says how many are in use.
  std::vector<string_t> keys_;
  size_t keyCount_ = 0;
  std::vector<Frame> frames_;
};

template <class J>
Result<J> parse(std::string_view text, const JSONParseOptions& opts) {
  if (auto doc = Reader<J>(text, opts).run()) return std::move(*doc);
  if constexpr (std::is_same_v<J, nlohmann::json>) {
    return ParseJSONByLibrary(text, opts);
  } else {
    return ParseOrderedJSONByLibrary(text, opts);
  }
}

}  // namespace

Result<nlohmann::json> ParseJSON(std::string_view text, JSONParseOptions opts) {
  return parse<nlohmann::json>(text, opts);
}
Result<nlohmann::ordered_json> ParseOrderedJSON(std::string_view text, JSONParseOptions opts) {
  return parse<nlohmann::ordered_json>(text, opts);
}

}  // namespace corvane::base
