// The message loop and the method dispatch.
#include <algorithm>
#include <istream>
#include <nlohmann/json.hpp>
#include <ostream>

#include "core/base/format.h"
#include "core/base/json.h"
#include "core/base/text.h"
#include "core/mcpserver/catalogue.h"
#include "core/mcpserver/linereader.h"
#include "core/mcpserver/mcpserver.h"
#include "core/mcpserver/rawjson.h"

namespace corvane::mcpserver {
namespace {

using ojson = nlohmann::ordered_json;

constexpr std::string_view kVersions[] = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

constexpr int kParseError = -32700;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kResourceNotFound = -32002;

// The raw value of a member, names matched without regard to case; the last one wins.
std::optional<std::string_view> member(
    const std::vector<std::pair<std::string, std::string_view>>& members, std::string_view name) {
  std::optional<std::string_view> out;
  for (const auto& [k, v] : members) {
    if (base::EqualFold(k, name)) out = v;
  }
  return out;
}

// A string member of params; nullopt when params or the member does not parse as one.
std::optional<std::string> stringParam(std::string_view params, std::string_view name) {
  auto doc = base::ParseJSON(params, {.keepNumbers = true});
  if (!doc || !doc->is_object()) return std::nullopt;
  auto v = member(rawMembers(params), name);
  if (!v) return std::string();
  auto parsed = base::ParseJSON(*v, {.keepNumbers = true});
  if (!parsed) return std::nullopt;
  if (parsed->is_null()) return std::string();
  if (!parsed->is_string()) return std::nullopt;
  return parsed->get<std::string>();
}

std::optional<rpcMessage> parseMessage(std::string_view text) {
  auto doc = base::ParseJSON(text, {.keepNumbers = true});
  if (!doc || !doc->is_object()) return std::nullopt;
  auto members = rawMembers(text);
  rpcMessage msg;
  if (auto id = member(members, "id")) msg.id = compactJSON(*id);
  if (auto m = member(members, "method")) {
    auto v = base::ParseJSON(*m);
    if (!v) return std::nullopt;
    if (v->is_string()) {
      msg.method = v->get<std::string>();
    } else if (!v->is_null()) {
      return std::nullopt;
    }
  }
  if (auto p = member(members, "params")) msg.params = std::string(*p);
  return msg;
}

std::string encode(const rpcResponse& r) {
  std::string out = "{\"jsonrpc\":";
  out += base::QuoteJSON(r.jsonrpc);
  out += ",\"id\":";
  out += r.id;
  if (r.error) {
    ojson e = {{"code", r.error->code}, {"message", r.error->message}};
    out += ",\"error\":" + base::WriteJSON(e);
  } else {
    out += ",\"result\":" + r.result;
  }
  out += '}';
  return out;
}

rpcResponse errorAnswer(int code, std::string message) {
  rpcResponse r;
  r.error = rpcError{code, std::move(message)};
  return r;
}

std::string textResult(const std::string& text, bool isError) {
  ojson content = ojson::array({ojson{{"type", "text"}, {"text", text}}});
  ojson r = {{"content", content}, {"isError", isError}};
  return base::WriteJSON(r);
}

ojson toolJSON(const tool& t) {
  ojson props = ojson::object();
  ojson required = ojson::array();
  // Properties are a map: by name.
  std::vector<const toolProperty*> sorted;
  for (const auto& p : t.properties) sorted.push_back(&p);
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->name < b->name; });
  for (const auto* pp : sorted) {
    const auto& p = *pp;
    props[p.name] = ojson{{"type", p.type}, {"description", p.description}};
    if (p.required) required.push_back(p.name);
  }
  // The schema's own members in alphabetical order, as a map would write them.
  ojson schema = {{"additionalProperties", false}, {"properties", props}};
  if (!required.empty()) schema["required"] = required;
  schema["type"] = "object";
  ojson annotations = {{"destructiveHint", t.destructiveHint},
                       {"idempotentHint", t.idempotentHint},
                       {"openWorldHint", t.openWorldHint},
                       {"readOnlyHint", t.readOnlyHint}};
  return ojson{{"name", t.name},
               {"title", t.title},
               {"description", t.description},
               {"inputSchema", schema},
               {"annotations", annotations}};
}

}  // namespace

base::Status Server::Serve(const base::Context& ctx, std::istream& in, std::ostream& out) {
  out_ = &out;
  lineReader reader(in);
  while (true) {
    std::string line;
    auto got = reader.next(line);
    if (got == lineReader::TooLong) {
      send(encode(errorAnswer(kParseError, "parse error")));
    } else if (got != lineReader::Failed) {
      std::string_view trimmed = base::TrimSpace(std::string_view(line));
      if (!trimmed.empty()) {
        std::string answer = handleLine(ctx, trimmed);
        if (!answer.empty()) send(answer);
      }
    }
    if (got == lineReader::End) return base::Ok();
    if (got == lineReader::Failed) return base::Fail(reader.error());
    if (auto err = ctx.Err()) return base::Fail(*err);
  }
}

std::string Server::handleLine(const base::Context& ctx, std::string_view line) {
  if (!line.starts_with('[')) return handleMessage(ctx, line).value_or("");
  auto doc = base::ParseJSON(line, {.keepNumbers = true});
  if (!doc || !doc->is_array()) return encode(errorAnswer(kParseError, "parse error"));
  std::string out;
  for (std::string_view element : rawElements(line)) {
    auto answer = handleMessage(ctx, element);
    if (!answer) continue;
    out += out.empty() ? "[" : ",";
    out += *answer;
  }
  if (!out.empty()) out += ']';
  return out;
}

std::optional<std::string> Server::handleMessage(const base::Context& ctx, std::string_view text) {
  auto msg = parseMessage(text);
  if (!msg) return encode(errorAnswer(kParseError, "parse error"));
  if (!msg->id || msg->method.empty()) return std::nullopt;
  rpcResponse r = dispatch(ctx, *msg);
  r.id = *msg->id;
  return encode(r);
}

rpcResponse Server::dispatch(const base::Context& ctx, const rpcMessage& msg) {
  rpcResponse r;
  const std::string& m = msg.method;
  if (m == "ping") {
    r.result = "{}";
  } else if (m == "initialize") {
    std::string version = "2025-06-18";
    if (auto asked = stringParam(msg.params, "protocolVersion")) {
      for (auto v : kVersions) {
        if (*asked == v) version = v;
      }
    }
    ojson info = {{"name", "corvane"}, {"title", "Corvane"}, {"version", Version}};
    ojson caps = {{"prompts", ojson::object()},
                  {"resources", ojson::object()},
                  {"tools", ojson::object()}};
    ojson result = {{"capabilities", caps},
                    {"instructions", instructionsText()},
                    {"protocolVersion", version},
                    {"serverInfo", info}};
    r.result = base::WriteJSON(result);
  } else if (m == "tools/list") {
    ojson list = ojson::array();
    for (const auto& t : tools()) list.push_back(toolJSON(t));
    r.result = base::WriteJSON(ojson{{"tools", list}});
  } else if (m == "tools/call") {
    auto doc = base::ParseJSON(msg.params, {.keepNumbers = true});
    std::optional<std::string> name;
    std::string args;
    if (doc && (doc->is_object() || doc->is_null())) {
      auto members = rawMembers(msg.params);
      name = stringParam(msg.params, "name");
      if (doc->is_null()) name = "";
      if (auto a = member(members, "arguments")) args = std::string(*a);
    }
    if (!name) return errorAnswer(kInvalidParams, "invalid params");
    auto table = tools();
    const tool* found = nullptr;
    for (const auto& t : table) {
      if (t.name == *name) {
        found = &t;
        break;
      }
    }
    if (!found) return errorAnswer(kInvalidParams, base::Format("unknown tool %q", *name));
    if (args.empty() || args == "null") args = "{}";
    auto out = found->handler(ctx, args);
    r.result = out ? textResult(*out, false) : textResult(out.error().message(), true);
  } else if (m == "prompts/list") {
    r.result = promptsListJSON();
  } else if (m == "prompts/get") {
    auto answer = promptGetJSON(msg.params);
    if (!answer) return errorAnswer(kInvalidParams, answer.error().message());
    r.result = *answer;
  } else if (m == "resources/list") {
    ojson res = {{"uri", "corvane://guide"},
                 {"name", "guide"},
                 {"title", "Corvane collection format"},
                 {"mimeType", "text/markdown"},
                 {"description",
                  "How to write Corvane collections: layout, request fields, examples, rules."}};
    r.result = base::WriteJSON(ojson{{"resources", ojson::array({res})}});
  } else if (m == "resources/read") {
    if (stringParam(msg.params, "uri").value_or("") != "corvane://guide") {
      return errorAnswer(kResourceNotFound, "resource not found");
    }
    ojson c = {{"uri", "corvane://guide"}, {"mimeType", "text/markdown"}, {"text", guideText()}};
    r.result = base::WriteJSON(ojson{{"contents", ojson::array({c})}});
  } else if (m == "resources/templates/list") {
    r.result = R"({"resourceTemplates":[]})";
  } else {
    return errorAnswer(kMethodNotFound, "method not found: " + m);
  }
  return r;
}

void Server::send(const std::string& json) {
  std::lock_guard lock(outMu_);
  if (!out_) return;
  std::string line = json + "\n";
  out_->write(line.data(), std::streamsize(line.size()));
  out_->flush();
  out_->clear();  // a failed write is dropped; the next answer tries again
}

}  // namespace corvane::mcpserver
