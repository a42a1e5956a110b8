// The records of a HAR capture read from its JSON. Members match their field by exact name,
// else ignoring letter case; a member of an unfitting JSON type fails the whole document, so
// a capture that is not what it claims is refused rather than half read. null leaves a field
// as it is.

#include <cmath>
#include <span>

#include "core/base/text.h"
#include "core/i18n/i18n.h"
#include "core/importer/internal.h"

namespace corvane::importer {
namespace {

using Names = std::span<const std::string_view>;

// The key doubles as the format: its one %s receives the path of the offending member, such as
// log.entries[0].response.status.
base::Status wrongType(const std::string& path, std::string_view key) {
  return base::Fail(i18n::Errorf(key, path));
}

// Calls set(index, value, path) for each of names that a non-null member fills: the member of
// exactly that name, else the last one that matches it ignoring letter case.
template <class F>
base::Status fields(Value& obj, const std::string& path, Names names, F&& set) {
  if (!obj.isMap()) return wrongType(path, "%s: ожидается объект");
  // The outer loop runs over the names, so set is called in table order whatever the order in the
  // document. With two unfitting members, the one whose name stands first in the table is
  // reported.
  for (size_t i = 0; i < names.size(); ++i) {
    Value* exact = nullptr;
    Value* folded = nullptr;
    for (Member& m : obj.members) {
      // A null is passed over before the names are compared, so it cannot hide a variant:
      // {"url":null,"URL":"x"} gives x.
      if (m.value.isNull()) continue;
      // Each match overwrites the pointer, so of two members with the same exact name the later
      // one counts.
      if (m.key == names[i]) {
        exact = &m.value;
      } else if (base::EqualFold(m.key, names[i])) {
        folded = &m.value;
      }
    }
    Value* v = exact ? exact : folded;
    if (!v) continue;
    // The path carries the spelling of the table, not that of the document; an empty path adds no
    // leading dot.
    std::string at = path.empty() ? std::string(names[i]) : path + "." + std::string(names[i]);
    if (auto st = set(i, *v, at); !st) return st;
  }
  return base::Ok();
}

// Moves the text out of the parsed tree instead of copying it, so a value can be read once. That
// holds because no two names in one table are equal when letter case is ignored.
base::Status text(Value& v, std::string& out, const std::string& path) {
  if (!v.isText()) return wrongType(path, "%s: ожидается текст");
  out = std::move(v.text);
  return base::Ok();
}

base::Status integer(const Value& v, int64_t& out, const std::string& path) {
  // 200.0 passes, 200.5 and the text "200" do not. NaN fails the comparison with its own
  // truncation, infinity fails the size limit, and that limit also keeps the cast below within the
  // range of int64_t.
  if (!v.isNumber() || v.number != std::trunc(v.number) || std::fabs(v.number) >= 9.2e18) {
    return wrongType(path, "%s: ожидается целое число");
  }
  out = static_cast<int64_t>(v.number);
  return base::Ok();
}

// A list whose elements each decode into a T; a null element is a zero record.
template <class T, class F>
base::Status list(Value& v, std::vector<T>& out, const std::string& path, F&& decode) {
  if (!v.isList()) return wrongType(path, "%s: ожидается список");
  out.clear();
  out.reserve(v.items.size());
  for (size_t i = 0; i < v.items.size(); ++i) {
    T rec;
    // A null element still takes its place in the list, so the indexes in out and in error paths
    // agree with the document.
    if (!v.items[i].isNull()) {
      // The first failing element ends the list; the records before it stay in out, and the caller
      // has to discard them.
      if (auto st = decode(v.items[i], rec, path + "[" + std::to_string(i) + "]"); !st) return st;
    }
    out.push_back(std::move(rec));
  }
  return base::Ok();
}

base::Status kv(Value& v, harKV& out, const std::string& path) {
  static constexpr std::string_view names[] = {"name", "value", "fileName"};
  // The index i follows the order of names, here and in the decoders below, so a name added or
  // moved there needs the same change in the branches.
  return fields(v, path, names, [&](size_t i, Value& m, const std::string& at) {
    return text(m, i == 0 ? out.Name : i == 1 ? out.Value : out.FileName, at);
  });
}

base::Status postData(Value& v, harPostData& out, const std::string& path) {
  static constexpr std::string_view names[] = {"mimeType", "text", "params"};
  return fields(v, path, names, [&](size_t i, Value& m, const std::string& at) {
    if (i == 2) return list(m, out.Params, at, kv);
    return text(m, i == 0 ? out.MimeType : out.Text, at);
  });
}

base::Status request(Value& v, harRequest& out, const std::string& path) {
  static constexpr std::string_view names[] = {"method", "url", "headers", "postData"};
  return fields(v, path, names, [&](size_t i, Value& m, const std::string& at) -> base::Status {
    switch (i) {
      case 0: return text(m, out.Method, at);
      case 1: return text(m, out.URL, at);
      case 2: return list(m, out.Headers, at, kv);
      default:
        // Reached for a non-null postData alone, so a missing or null one leaves the optional
        // empty, while {} gives a present record with empty fields.
        if (!out.PostData) out.PostData.emplace();
        return postData(m, *out.PostData, at);
    }
  });
}

base::Status content(Value& v, harContent& out, const std::string& path) {
  static constexpr std::string_view names[] = {"mimeType", "text", "encoding"};
  return fields(v, path, names, [&](size_t i, Value& m, const std::string& at) {
    return text(m, i == 0 ? out.MimeType : i == 1 ? out.Text : out.Encoding, at);
  });
}

base::Status response(Value& v, harResponse& out, const std::string& path) {
  static constexpr std::string_view names[] = {"status", "statusText", "headers", "content"};
  return fields(v, path, names, [&](size_t i, Value& m, const std::string& at) -> base::Status {
    switch (i) {
      case 0: return integer(m, out.Status, at);
      case 1: return text(m, out.StatusText, at);
      case 2: return list(m, out.Headers, at, kv);
      default: return content(m, out.Content, at);
    }
  });
}

base::Status wsMessage(Value& v, harWSMessage& out, const std::string& path) {
  static constexpr std::string_view names[] = {"type", "opcode", "data"};
  return fields(v, path, names, [&](size_t i, Value& m, const std::string& at) {
    if (i == 1) return integer(m, out.Opcode, at);
    return text(m, i == 0 ? out.Type : out.Data, at);
  });
}

base::Status entry(Value& v, harEntry& out, const std::string& path) {
  // Names outside the table, such as the time of an entry, are never looked up and cause no error.
  static constexpr std::string_view names[] = {"_resourceType", "request", "response", "_webSocketMessages"};
  return fields(v, path, names, [&](size_t i, Value& m, const std::string& at) -> base::Status {
    switch (i) {
      case 0: return text(m, out.ResourceType, at);
      case 1: return request(m, out.Request, at);
      case 2: return response(m, out.Response, at);
      default: return list(m, out.WSMessages, at, wsMessage);
    }
  });
}

}  // namespace

// Walks log, then entries, and hands each element to entry. A document without log or without
// entries succeeds with an empty list.
base::Result<std::vector<harEntry>> decodeHAR(std::string_view data) {
  auto doc = parseObject(data);
  if (!doc) return base::Fail(doc.error());
  std::vector<harEntry> entries;
  static constexpr std::string_view top[] = {"log"};
  static constexpr std::string_view log[] = {"entries"};
  auto st = fields(*doc, "", top, [&](size_t, Value& l, const std::string& at) {
    return fields(l, at, log, [&](size_t, Value& e, const std::string& at2) { return list(e, entries, at2, entry); });
  });
  // Entries decoded before the failure are dropped here, which is what makes a refusal cover the
  // whole document.
  if (!st) return base::Fail(st.error());
  return entries;
}

}  // namespace corvane::importer
