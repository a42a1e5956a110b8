// The event record, its JSON form and the head text of an answer.
#include <algorithm>
#include <map>

#include "core/base/json.h"
#include "core/base/status.h"
#include "core/stream/internal.h"

namespace corvane::stream {

std::string ToJSON(const Event& e) {
  base::JSONWriter w;
  w.BeginObject();
  w.Key("time").String(base::FormatRFC3339Nano(e.Time));
  w.Key("kind").String(e.Kind);
  w.Key("data").String(e.Data);
  if (!e.Name.empty()) w.Key("name").String(e.Name);
  if (!e.ID.empty()) w.Key("id").String(e.ID);
  if (e.Binary) w.Key("binary").Bool(true);
  w.EndObject();
  return w.Take();
}

std::string headerText(std::string_view status, const base::HeaderList& headers) {
  // std::map orders names by their bytes; the values of one name keep their order.
  std::map<std::string, std::vector<std::string>> byName;
  for (const auto& [name, value] : headers) byName[base::CanonicalHeaderKey(name)].push_back(value);
  std::string out(status);
  for (const auto& [name, values] : byName) {
    for (const auto& v : values) out += "\n" + name + ": " + v;
  }
  return out;
}

namespace internal {

std::string StatusLine(int status, std::string_view reason) {
  return std::to_string(status) + " " + std::string(reason.empty() ? base::StatusText(status) : reason);
}

Event Make(std::string_view kind, std::string data) {
  Event e;
  e.Time = base::Time::Now();
  e.Kind = std::string(kind);
  e.Data = std::move(data);
  return e;
}

}  // namespace internal

}  // namespace corvane::stream
