/*
 * Turns the records of a run into JSON texts for the engine and parses what a script leaves back
 * into records. Outgoing text is lenient: dump() swaps invalid UTF-8 for a replacement character,
 * and ValidRequest tells whether that would alter a request. Incoming text is strict: one field of
 * the wrong type rejects the whole record. The rest picks variable layers, merges results and
 * writes them as JSON.
 */
#include "core/script/records.h"

#include <nlohmann/json.hpp>

#include "core/base/utf8.h"

namespace corvane::script {

using nlohmann::json;

Vars NewVars() { return Vars{}; }

Layer NewLayer(const Map& values) { return Layer{values, false}; }

// Passes addresses, not copies, so the Vars must outlive the scope and Folder must not be reset
// meanwhile. The order is positional, and an unset Folder becomes null.
vars::Scope Vars::Scope() const {
  return vars::Scope{&Local.Values,    &IterationData.Values,
                     &Environment.Values, Folder ? &*Folder : nullptr,
                     &Collection.Values, &Globals.Values};
}

// Returns the layer itself, so writes through it reach the caller's Vars. A name that matches
// nothing, "folder" included, gives Local.
Layer& Vars::layer(std::string_view scope) {
  if (scope == "globals") return Globals;
  if (scope == "collection") return Collection;
  if (scope == "environment") return Environment;
  if (scope == "iterationData") return IterationData;
  return Local;
}

void Result::Merge(const Result& other) {
  Tests.insert(Tests.end(), other.Tests.begin(), other.Tests.end());
  Logs.insert(Logs.end(), other.Logs.begin(), other.Logs.end());
  Errors.insert(Errors.end(), other.Errors.begin(), other.Errors.end());
}

// The error and skip keys appear only when they say something: a plain pass is
// {"name":"a","passed":true}.
void WriteJSON(base::JSONWriter& w, const TestResult& t) {
  w.BeginObject().Key("name").String(t.Name).Key("passed").Bool(t.Passed);
  if (!t.Error.empty()) w.Key("error").String(t.Error);
  if (t.Skip) w.Key("skip").Bool(true);
  w.EndObject();
}

void WriteJSON(base::JSONWriter& w, const LogLine& l) {
  w.BeginObject().Key("level").String(l.Level).Key("text").String(l.Text).EndObject();
}

// All three arrays are written even when empty, so a reader need not test for missing keys.
void WriteJSON(base::JSONWriter& w, const Result& r) {
  w.BeginObject().Key("tests").BeginArray();
  for (const auto& t : r.Tests) WriteJSON(w, t);
  w.EndArray().Key("logs").BeginArray();
  for (const auto& l : r.Logs) WriteJSON(w, l);
  w.EndArray().Key("errors").BeginArray();
  for (const auto& e : r.Errors) w.String(e);
  w.EndArray().EndObject();
}

namespace internal {

namespace {

// Texts reaching the engine must be valid UTF-8; the replacement keeps the rest readable.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// An array rather than an object keeps the order and repeated names. Without withDisabled a
// disabled header is still listed, just unmarked.
json headersJSON(const std::vector<Header>& hs, bool withDisabled) {
  json list = json::array();
  for (const auto& h : hs) {
    json e = {{"key", h.Key}, {"value", h.Value}};
    if (withDisabled && h.Disabled) e["disabled"] = true;
    list.push_back(std::move(e));
  }
  return list;
}

// Missing and null fields stay empty; any other type makes the record undecodable.
bool text(const json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

// Keeps the disabled marks, which DecodeRequest reads back.
std::string RequestJSON(const Request& r) {
  return dump({{"method", r.Method},
               {"url", r.URL},
               {"headers", headersJSON(r.Headers, true)},
               {"body", r.Body}});
}

bool ValidRequest(const Request& r) {
  if (!base::ValidUTF8(r.Method) || !base::ValidUTF8(r.URL) || !base::ValidUTF8(r.Body)) return false;
  for (const auto& h : r.Headers) {
    if (!base::ValidUTF8(h.Key) || !base::ValidUTF8(h.Value)) return false;
  }
  return true;
}

std::string ResponseJSON(const Response& r) {
  return dump({{"code", r.Code},
               {"status", r.Status},
               {"headers", headersJSON(r.Headers, false)},
               {"body", r.Body},
               {"responseTime", r.ResponseTime},
               {"responseSize", r.ResponseSize}});
}

std::string InfoJSON(const Info& i) {
  return dump({{"eventName", i.EventName},
               {"environment", i.Environment},
               {"requestName", i.RequestName},
               {"requestId", i.RequestID},
               {"iteration", i.Iteration},
               {"iterationCount", i.IterationCount}});
}

std::string MapJSON(const Map& m) {
  // Starts as an object so that an empty map gives {} and not null.
  json o = json::object();
  for (const auto& [k, v] : m) o[k] = v;
  return dump(o);
}

std::optional<Request> DecodeRequest(std::string_view text) {
  // With exceptions off, broken text parses to a discarded value, which is no object, so one check
  // covers bad syntax and a wrong type.
  json j = json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  Request r;
  // Qualified because the parameter text hides the helper of that name.
  if (!internal::text(j, "method", r.Method) || !internal::text(j, "url", r.URL) ||
      !internal::text(j, "body", r.Body)) {
    return std::nullopt;
  }
  auto hs = j.find("headers");
  if (hs != j.end() && !hs->is_null()) {
    if (!hs->is_array()) return std::nullopt;
    for (const auto& e : *hs) {
      if (!e.is_object()) return std::nullopt;
      Header h;
      if (!internal::text(e, "key", h.Key) || !internal::text(e, "value", h.Value)) {
        return std::nullopt;
      }
      auto d = e.find("disabled");
      if (d != e.end() && !d->is_null()) {
        if (!d->is_boolean()) return std::nullopt;
        h.Disabled = d->get<bool>();
      }
      r.Headers.push_back(std::move(h));
    }
  }
  return r;
}

// Takes pairs of name and outcome: [["a",true],["b",false]] gives two, in order, and [["a",1]] is
// rejected because 1 is no boolean.
std::optional<std::vector<std::pair<std::string, bool>>> DecodeLegacyTests(
    std::string_view text) {
  json j = json::parse(text, nullptr, false);
  if (!j.is_array()) return std::nullopt;
  std::vector<std::pair<std::string, bool>> out;
  for (const auto& e : j) {
    // The size test comes before the indexing, so e[0] and e[1] exist when read.
    if (!e.is_array() || e.size() != 2 || !e[0].is_string() || !e[1].is_boolean()) {
      return std::nullopt;
    }
    out.emplace_back(e[0].get<std::string>(), e[1].get<bool>());
  }
  return out;
}

}  // namespace internal
}  // namespace corvane::script
